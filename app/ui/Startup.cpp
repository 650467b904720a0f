#include "Startup.h"

#include "Database.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "InstanceLock.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace kavuro {

namespace {

// The hourglass while the configuration database opens.
class WaitCursor
{
public:
    WaitCursor()
    {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor() { restore(); }
    void restore()
    {
        if (m_active && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
        m_active = false;
    }

private:
    bool m_active = true;
};

} // namespace

Startup::Startup(ProgramFolder folder, Dialogs& dialogs, Database& database)
    : m_folder(std::move(folder)), m_dialogs(dialogs), m_database(database)
{
}

Startup::~Startup() = default;

Startup::Outcome Startup::run(const std::function<void()>& showLoginScreen)
{
    if (!claimSingleInstance()) {
        m_dialogs.information(QStringLiteral("El programa ya esta en ejecución."));
        return Outcome::AlreadyRunning;
    }
    WaitCursor wait;
    if (!prepareFolder() || !m_database.OpenConfigDatabase())
        return Outcome::ConfigFailed;
    wait.restore();
    // An error no step caught is reported; the run goes on to the log-in,
    // which says when it has no database.
    runReportingErrors(m_dialogs, QStringLiteral("ReadDatabaseChoice"), [this] {
        m_database.ReadDatabaseChoice();
        return 0;
    });
    if (m_database.programEnding())
        return Outcome::Ended;
    if (showLoginScreen)
        showLoginScreen();
    return Outcome::Started;
}

bool Startup::claimSingleInstance()
{
    m_instanceLock = std::make_unique<InstanceLock>(m_folder.file(QStringLiteral("Kavuro.lock")));
    return m_instanceLock->tryLock();
}

bool Startup::prepareFolder()
{
    // A main database without its configuration is not a first start: the
    // configuration was lost, and the new one can only point at this folder's file.
    const bool configLost = !QFileInfo::exists(m_folder.ConfigDatabasePath()) &&
                            QFileInfo::exists(m_folder.DefaultDatabasePath());
    try {
        m_database.prepareFirstStart();
        if (configLost)
            m_dialogs.warning(
                QStringLiteral(
                    "No se encontró la configuración de este equipo (%1); se creó de nuevo con la "
                    "base de datos %2. Si la base de datos de la tienda está en otro lugar o en un "
                    "servidor, indíquelo en la pantalla de conexión. Las cajas de este equipo deben "
                    "darse de alta otra vez.")
                    .arg(QDir::toNativeSeparators(m_folder.ConfigDatabasePath()),
                         QDir::toNativeSeparators(m_folder.DefaultDatabasePath())));
        return true;
    } catch (const AppError& e) {
        m_dialogs.error(QStringLiteral("No se pudieron crear las bases de datos en %1:\n%2")
                            .arg(m_folder.path(), e.description()));
        return false;
    }
}

} // namespace kavuro
