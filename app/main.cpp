#include "Database.h"
#include "QtDialogs.h"
#include "SecretStore.h"
#include "Session.h"
#include "Startup.h"

#include <QApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMain, "kavuro.main")

using namespace kavuro;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavuro"));
    QApplication::setOrganizationName(QStringLiteral("Kavuro"));
    installSpanishTranslation(app);

    QtDialogs dialogs;
    Session::current().setDialogs(&dialogs);
    const ProgramFolder folder = ProgramFolder::resolve(QApplication::arguments());
    KeychainSecretStore secrets;
    Database database(folder, dialogs, secrets);
    Session::current().setDatabase(&database);

    Startup startup(folder, dialogs, database);
    if (startup.run({}) != Startup::Outcome::Started)
        return 1;

    // The log-in screen and the main window take over from here once they exist;
    // until then a run ends after connecting.
    qCInfo(lcMain) << "program folder" << folder.path() << "main database connected:" << database.MainConnected();
    database.CloseConfigDatabase();
    database.ShutDownDatabase();
    return database.MainConnected() ? 0 : 1;
}
