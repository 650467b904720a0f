/*
 * Runs the start in a fixed order: claim the folder's instance lock, then either ask a new folder
 * where its data lives or prepare the folder and open the configuration database, then let
 * MainDatabaseConnector find the main database, and only then call the log-in callback. Every
 * failure ends as an Outcome instead of going on.
 */
#include "Startup.h"

#include "Database.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "InstanceLock.h"
#include "MainDatabaseConnector.h"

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
        // Sets the override cursor only when the running application is a QGuiApplication; a plain
        // QCoreApplication has no cursor to change.
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor() { restore(); }
    void restore()
    {
        // Undoes the cursor at most once: m_active is cleared on the first call, so restore() then
        // the destructor pop it a single time.
        if (m_active && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QGuiApplication::restoreOverrideCursor();
        m_active = false;
    }

private:
    bool m_active = true;
};

} // namespace

QString Startup::unwritableFolderMessage(const QString& folder)
{
    return QStringLiteral("No se puede escribir en la carpeta del programa:\n%1\n\nKavuro guarda allí sus "
                          "bases de datos y su archivo de bloqueo. Dé permiso de escritura en esa carpeta "
                          "(o inicie Kavuro con --data-dir y otra carpeta).")
        .arg(QDir::toNativeSeparators(folder));
}

Startup::Startup(ProgramFolder folder, Dialogs& dialogs, Database& database)
    : m_folder(std::move(folder)), m_dialogs(dialogs), m_database(database)
{
}

Startup::~Startup() = default;

Startup::Outcome Startup::run(const std::function<void()>& showLoginScreen)
{
    // The lock comes first so a second copy stops before it creates or opens any database in the
    // folder.
    if (!claimSingleInstance()) {
        // Two causes are told apart: an unwritable lock file ends as ConfigFailed, anything else
        // means another copy holds it.
        if (m_instanceLock->folderUnwritable()) {
            m_dialogs.error(unwritableFolderMessage(m_folder.path()));
            return Outcome::ConfigFailed;
        }
        m_dialogs.information(QStringLiteral("El programa ya esta en ejecución."));
        return Outcome::AlreadyRunning;
    }
    // A new folder asks the first-start question unless the database reports an unattended set-up;
    // an existing folder, or an unattended one, is prepared and opened directly.
    if (isNewFolder() && !Database::unattendedSetUp()) {
        const Outcome setUp = setUpNewFolder();
        if (setUp != Outcome::Started)
            return setUp;
    } else {
        // The hourglass lasts only to the end of this block, so it is gone before the connector
        // can show its dialogs or the connection screen.
        WaitCursor wait;
        if (!prepareFolder() || !openConfig())
            return Outcome::ConfigFailed;
    }
    // An error no step caught is reported; the run goes on to the log-in,
    // which says when it has no database.
    runReportingErrors(m_dialogs, QStringLiteral("ReadDatabaseChoice"), [this] {
        MainDatabaseConnector(m_database, m_dialogs, m_connectionScreen).connect();
        return 0;
    });
    // When the database reports the program ending after the connector ran, the log-in is skipped
    // and Ended returned.
    if (m_database.programEnding())
        return Outcome::Ended;
    if (showLoginScreen)
        showLoginScreen();
    return Outcome::Started;
}

bool Startup::claimSingleInstance()
{
    m_instanceLock = std::make_unique<InstanceLock>(m_folder.LockFilePath());
    return m_instanceLock->tryLock();
}

bool Startup::isNewFolder() const
{
    // New only when neither the configuration file nor the default main database exists; a folder
    // holding just the main database counts as a lost configuration.
    return !QFileInfo::exists(m_folder.ConfigDatabasePath()) &&
           !QFileInfo::exists(m_folder.DefaultDatabasePath());
}

QString Startup::firstStartTitle()
{
    return QStringLiteral("Primer inicio de Kavuro");
}

QString Startup::firstStartQuestion(const QString& folder)
{
    return QStringLiteral("Kavuro se inicia por primera vez en esta PC (carpeta %1).\n\n"
                          "¿Dónde están los datos de la tienda?\n\n"
                          "Elija el servidor cuando otras PCs de la tienda trabajan con él: esta PC no "
                          "creará datos propios.")
        .arg(QDir::toNativeSeparators(folder));
}

QStringList Startup::firstStartOptions()
{
    return {QStringLiteral("En esta PC (base de datos propia)"),
            QStringLiteral("En el servidor de la tienda")};
}

std::optional<Startup::Place> Startup::askPlace()
{
    // Without a server set-up callback there is no choice to offer, so this PC is used.
    if (!m_serverSetUp)
        return Place::ThisPc;
    const std::optional<int> chosen =
        m_dialogs.askChoice(firstStartTitle(), firstStartQuestion(m_folder.path()), firstStartOptions());
    if (!chosen)
        return std::nullopt;
    // Index 0 is the first of firstStartOptions, this PC; any other index means the server.
    return *chosen == 0 ? Place::ThisPc : Place::Server;
}

Startup::Outcome Startup::setUpNewFolder()
{
    // Loops only on the server path: each failed server set-up discards the new configuration and
    // asks again; choosing this PC, cancelling or a stored server leaves.
    for (;;) {
        const std::optional<Place> place = askPlace();
        if (!place)
            return Outcome::Ended; // nothing was created: the next start asks again
        if (*place == Place::ThisPc) {
            WaitCursor wait;
            return prepareFolder() && openConfig() ? Outcome::Started
                                                                      : Outcome::ConfigFailed;
        }
        try {
            // Only the configuration database is made here; the main database lives on the server
            // the callback stores.
            m_database.prepareConfigOnly();
        } catch (const AppError& e) {
            m_dialogs.error(QStringLiteral("No se pudieron crear las bases de datos en %1:\n%2")
                                .arg(m_folder.path(), e.description()));
            return Outcome::ConfigFailed;
        }
        if (!openConfig())
            return Outcome::ConfigFailed;
        if (m_serverSetUp())
            return Outcome::Started;
        // Left without a server: the folder is as new as before and the choice is asked again.
        m_database.discardConfig();
    }
}

bool Startup::openConfig()
{
    if (m_database.OpenConfigDatabase())
        return true;
    MainDatabaseConnector::showErrors(m_dialogs, m_database.lastErrors());
    return false;
}

bool Startup::prepareFolder()
{
    // A main database without its configuration is not a first start: the
    // configuration was lost, and the new one can only point at this folder's file.
    const bool configLost = !QFileInfo::exists(m_folder.ConfigDatabasePath()) &&
                            QFileInfo::exists(m_folder.DefaultDatabasePath());
    // configLost is taken before prepareFirstStart runs, so it reflects the files as they were
    // found.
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
