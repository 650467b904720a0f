#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class xcKeyboard;

namespace Ui {
class frmLogin;
}

namespace kavuro {

class LoginService;
class MDIForm1;
class ScreenContext;
class ScreenRegistry;

// The log-in: checks a user's name and password, fills the context's
// CurrentUser, records the log-in and opens the main window (or, on the
// PC's first log-in, the tills screen). Stays loaded, hidden, for the run:
// it writes the log-out when the main window closes.
class frmLogin : public QDialog
{
    Q_OBJECT

public:
    // 3340 and 7530 twips: the boxes alone, and with the keyboard.
    static constexpr int ShortHeight = 223;
    static constexpr int TallHeight = 502;

    frmLogin(ScreenContext& context, const ScreenRegistry& registry, QWidget* parent = nullptr);
    ~frmLogin() override;

    // The start-up's last step: the administrator's first password when
    // there is none yet (with the company step after it), then the log-in
    // screen, centred and not modal. Null when the password was not chosen:
    // nobody could log in, and the run ends.
    static std::unique_ptr<frmLogin> showLoginScreen(ScreenContext& context, const ScreenRegistry& registry);

    void Fillcombo();
    void caja();
    void record_login();
    void record_logout();

    QString TillCode() const { return m_tillCode; }
    // The main window once the log-in has opened it.
    MDIForm1* mainWindow() const { return m_main.get(); }
    // Replaces what Cancel does after emptying the boxes (ends the program).
    void setEndProgram(std::function<void()> endProgram) { m_endProgram = std::move(endProgram); }

protected:
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setUpForm();
    void cmdOK_Click();
    void logIn();
    void refuse();
    void cmdKeyboard_Click();
    xcKeyboard* keyboard();
    void xcKeyboard1_Keyboard(const QString& KeyPressed);
    void openMainWindow();
    void tillsScreenClosedUnsaved();
    QLineEdit* keyboardBox() const;
    LoginService service() const;

    std::unique_ptr<Ui::frmLogin> m_ui;
    xcKeyboard* m_keyboard = nullptr;

    ScreenContext& m_context;
    const ScreenRegistry& m_registry;
    QString m_tillCode;
    int m_keyboardTarget = 0; // 1 the user box, 2 the password box
    std::optional<qint64> m_logId;
    std::unique_ptr<MDIForm1> m_main;
    std::function<void()> m_endProgram;
};

} // namespace kavuro
