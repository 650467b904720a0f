#include "Database.h"
#include "QtDialogs.h"
#include "SecretStore.h"
#include "Session.h"
#include "Startup.h"
#include "frmLogin.h"

#include <QApplication>
#include <QFont>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcMain, "kavuro.main")

using namespace kavuro;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavuro"));
    QApplication::setOrganizationName(QStringLiteral("Kavuro"));
    installSpanishTranslation(app);
    // The screens' typeface; Debian ships a look-alike under another name.
    QFont::insertSubstitution(QStringLiteral("Century Gothic"), QStringLiteral("URW Gothic"));

    QtDialogs dialogs;
    Session::current().setDialogs(&dialogs);
    const ProgramFolder folder = ProgramFolder::resolve(QApplication::arguments());
    KeychainSecretStore secrets;
    Database database(folder, dialogs, secrets);
    Session::current().setDatabase(&database);

    Startup startup(folder, dialogs, database);
    std::unique_ptr<frmLogin> login;
    if (startup.run([&login] { login = frmLogin::showLoginScreen(); }) != Startup::Outcome::Started)
        return 1;
    qCInfo(lcMain) << "program folder" << folder.path()
                   << "main database connected:" << database.MainConnected();
    // From here the run lives in its windows; closing the main window (or
    // Cancel on the log-in) shuts the databases down and leaves the loop.
    return QApplication::exec();
}
