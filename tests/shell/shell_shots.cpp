// Renders the log-in, the main window and the connection screen into PNG
// files for a person to look at: shell_shots OUTDIR (run under Xvfb, with a
// window manager for the connection screen's place on the screen).
#include "MDIForm1.h"
#include "ShellFixture.h"
#include "frmConecta.h"
#include "frmLogin.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

using namespace kavuro;
using namespace kavuro::test;

namespace {

void save(QWidget* widget, const QString& path)
{
    QApplication::processEvents();
    widget->grab().save(path);
}

void mainWindowOf(const QString& user, const QString& role, const QString& path)
{
    ShellFixture shell;
    shell.addUser(user, QStringLiteral("clave"), role);
    frmLogin login(shell.context(), shell.registry());
    login.show();
    login.findChild<QComboBox*>(QStringLiteral("cboUser"))->setEditText(user);
    login.findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QStringLiteral("clave"));
    login.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
    if (MDIForm1* window = login.mainWindow()) {
        window->resize(1280, 960);
        save(window, path);
        window->hide();
    }
}

// The whole screen: where the window manager put the connection screen's frame.
void connectionScreen(const QString& path)
{
    ShellFixture shell;
    frmConecta screen(shell.database(), shell.dialogs());
    screen.show();
    QElapsedTimer framed;
    framed.start();
    while (framed.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    screen.screen()->grabWindow(0).save(path);
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("Century Gothic"), QStringLiteral("URW Gothic"));
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    {
        ShellFixture shell;
        frmLogin login(shell.context(), shell.registry());
        login.show();
        save(&login, out.filePath(QStringLiteral("login.png")));
        login.findChild<QToolButton*>(QStringLiteral("cmdKeyboard"))->click();
        save(&login, out.filePath(QStringLiteral("login-keyboard.png")));
    }
    mainWindowOf(QStringLiteral("admin2"), QStringLiteral("Admin"),
                 out.filePath(QStringLiteral("main-admin.png")));
    mainWindowOf(QStringLiteral("cajero1"), QStringLiteral("Cashier"),
                 out.filePath(QStringLiteral("main-cashier.png")));
    connectionScreen(out.filePath(QStringLiteral("connection-screen.png")));
    return 0;
}
