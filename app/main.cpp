#include "AllScreens.h"
#include "Database.h"
#include "ErrorReports.h"
#include "LocalTime.h"
#include "ProgramIcon.h"
#include "ProgramVersion.h"
#include "QtDialogs.h"
#include "ScreenContext.h"
#include "ScreenRegistry.h"
#include "SecretStore.h"
#include "Startup.h"
#include "clsGrad.h"
#include "frmConecta.h"
#include "frmLogin.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QLocale>
#include <QLoggingCategory>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <latch>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

Q_LOGGING_CATEGORY(lcMain, "kavuro.main")

using namespace kavuro;

namespace {

// Reading the system's fonts is the longest step on the way to the log-in
// window, so it runs beside everything else: the font configuration is read
// while the application object starts, then the toolkit's font database is
// filled while the databases open, rather than in front of the log-in's
// first text. (Both are safe to use from another thread.)
class FontWarmUp
{
public:
    FontWarmUp()
        : m_thread([this] {
              FcInit();
              m_applicationReady.wait();
              if (m_fillDatabase)
                  QFontDatabase::families();
          })
    {
    }
    ~FontWarmUp() { join(); }
    FontWarmUp(const FontWarmUp&) = delete;
    FontWarmUp& operator=(const FontWarmUp&) = delete;

    // The toolkit's part needs the application object; the returned guard
    // waits for the thread before that object goes.
    class Finish
    {
    public:
        explicit Finish(FontWarmUp& fonts) : m_fonts(fonts) {}
        Finish(const Finish&) = delete;
        Finish& operator=(const Finish&) = delete;
        ~Finish() { m_fonts.join(); }

    private:
        FontWarmUp& m_fonts;
    };
    [[nodiscard]] Finish applicationReady()
    {
        m_fillDatabase = true;
        m_applicationReady.count_down();
        return Finish(*this);
    }

    // Before the first text: the toolkit would otherwise read the font
    // configuration a second time while this thread is still reading it.
    void join()
    {
        if (!m_thread.joinable())
            return;
        if (!m_fillDatabase)
            m_applicationReady.count_down();
        m_thread.join();
    }

private:
    std::latch m_applicationReady{1};
    bool m_fillDatabase = false; // written before the latch opens, read after
    std::thread m_thread;        // last: it starts once the members above exist
};

// Dates and times in Spanish also where the system gives no language (C/POSIX).
void chooseLocale()
{
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
}

// `--version` and `--help` are answered on the terminal, before any window
// (and without a display), as the manual page describes them.
std::optional<int> answerCommandLine(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--data-dir") {
            ++i; // its folder is not an option
            continue;
        }
        if (argument == "--version") {
            std::printf("kavuro %s\n", version::kText);
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::fputs("Uso: kavuro [--data-dir CARPETA]\n"
                       "Monedero electrónico y puntos de lealtad para tiendas.\n\n"
                       "  --data-dir CARPETA  guarda las bases de datos y la configuración en CARPETA\n"
                       "  --version           muestra la versión y termina\n"
                       "  -h, --help          muestra esta ayuda y termina\n\n"
                       "Más en el manual: man kavuro\n",
                       stdout);
            return 0;
        }
    }
    return std::nullopt;
}

int run(Dialogs& dialogs, FontWarmUp& fonts)
{
    const ProgramFolder folder = ProgramFolder::resolve(QApplication::arguments());
    KeychainSecretStore secrets;
    Database database(folder, secrets);

    // Every screen of the run gets this context; each library registers its own screens.
    ScreenContext context(database, dialogs);
    ScreenRegistry registry;
    registerAllScreens(registry);

    Startup startup(folder, dialogs, database);
    startup.setServerSetUp([&database, &dialogs] { return showFirstStartConnectionScreen(database, dialogs); });
    startup.setConnectionScreen([&database, &dialogs] { showConnectionScreenModal(database, dialogs); });
    std::unique_ptr<frmLogin> login;
    switch (startup.run([&] {
        fonts.join();
        login = frmLogin::showLoginScreen(context, registry);
    })) {
    case Startup::Outcome::AlreadyRunning:
    case Startup::Outcome::ConfigFailed:
        return 1;
    case Startup::Outcome::Ended:
        return 0;
    case Startup::Outcome::Started:
        break;
    }
    // The first start was left without the administrator's password: nothing to log in with yet.
    if (!login)
        return 0;
    qCInfo(lcMain) << "program folder" << folder.path()
                   << "main database connected:" << database.MainConnected();
    // From here the run lives in its windows; closing the main window (or
    // Cancel on the log-in) shuts the databases down and leaves the loop.
    return QApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    if (const std::optional<int> answered = answerCommandLine(argc, argv))
        return *answered;
    pinLocalTimeZone(); // before any thread
    FontWarmUp fonts;
    QApplication app(argc, argv);
    const FontWarmUp::Finish fontsDone = fonts.applicationReady();
    // The run ends only by its own ways out (log-in Cancel, the connection
    // screen, the main window's "Salir"), never because a message box or a
    // tool window was the last to close.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Kavuro"));
    QApplication::setOrganizationName(QStringLiteral("Kavuro"));
    QApplication::setApplicationVersion(QString::fromLatin1(version::kText));
    QApplication::setWindowIcon(programIcon());
    installSpanishTranslation(app);
    chooseLocale();
    // The screens' typeface; Debian ships a look-alike under another name.
    QFont::insertSubstitution(QStringLiteral("Century Gothic"), QStringLiteral("URW Gothic"));

    QtDialogs dialogs;
    // The gradient painter's failure reports reach the user like every other message.
    clsGrad::setWarningHandler([&dialogs](const QString& title, const QString& description) {
        dialogs.message(description, MessageIcon::Warning, title, MessageButtons::Ok);
    });
    // No error may end the run without saying what happened.
    installLastResortHandler(dialogs);
    return runReportingErrors(dialogs, QStringLiteral("run"),
                              [&dialogs, &fonts] { return run(dialogs, fonts); });
}
