/*
 * Drives the log-in screen against a ShellFixture's file database and checks several things: the
 * user list, refused and accepted log-ins and their rows in tblUsersLog, the detour through the
 * tills screen when this PC has no till row, how Cancel and Escape end the run, the on-screen
 * keyboard, and the first start that asks for the administrator's password and the company data.
 * Each test builds its own fixture, so no state carries over between them. The scripted dialogs
 * record every message shown and hand out queued texts, choices and answers in order. A test can
 * therefore check both what was said and that each queued reply was used.
 */
#include "CompanyRepository.h"
#include "CompanyService.h"
#include "CompanySetupStep.h"
#include "EditScreen.h"
#include "LoginService.h"
#include "MDIForm1.h"
#include "MasterDataScreens.h"
#include "ScreenKeys.h"
#include "ShellFixture.h"
#include "Sql.h"
#include "frmLogin.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <xcKeyboard.h>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Looks the combo up by its object name; every caller dereferences the result, so the form must
// keep the name cboUser.
QComboBox* userBox(frmLogin& login)
{
    return login.findChild<QComboBox*>(QStringLiteral("cboUser"));
}

QLineEdit* passwordBox(frmLogin& login)
{
    return login.findChild<QLineEdit*>(QStringLiteral("txtPassword"));
}

// The user box starts showing "admin", so it is emptied before typing. The password box is not
// emptied, so the typed password is appended to whatever it holds, which is nothing on a new form.
// Typing goes through key events so the form's own key handling runs.
void type(frmLogin& login, const QString& user, const QString& password)
{
    userBox(login)->setEditText(QString());
    QTest::keyClicks(userBox(login)->lineEdit(), user);
    QTest::keyClicks(passwordBox(login), password);
}

// Delivers the focus event straight to the widget instead of calling setFocus, so the form sees it
// whether or not its window is the active one; the keyboard test uses it to move the on-screen
// keys to the password box.
void focusIn(QWidget* box)
{
    QFocusEvent event(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(box, &event);
}

// Each accepted log-in adds one row here, so a count of 0 means nothing was recorded.
int userLogRows(const ShellFixture& shell)
{
    return scalar(shell.main(), QStringLiteral("SELECT COUNT(*) FROM tblUsersLog")).toInt();
}

// A marker in the texts column meaning the prompt was left; the test turns it into an empty
// optional.
const QString kEscape = QStringLiteral("<Esc>");

} // namespace

// The log-in screen on a file database, with scripted dialogs.
class tst_login : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsUsersAndStartsWithAdmin();
    void refusedLogin_data();
    void refusedLogin();
    void enterInPasswordLogsInAndRecordsTheMinute();
    void firstLoginOnThisPcOpensTheTillsScreen();
    void tillsScreenClosedUnsavedLogsOutAndEnds();
    void cancelOrEscapeEndsTheRun_data();
    void cancelOrEscapeEndsTheRun();
    void onScreenKeyboard();
    void firstStartLeadsToTheCompanyData_data();
    void firstStartLeadsToTheCompanyData();
};

void tst_login::listsUsersAndStartsWithAdmin()
{
    ShellFixture shell;
    QVERIFY(shell.ready());
    shell.addUser(QStringLiteral("cajero1"), QStringLiteral("x"), QStringLiteral("Cashier"));
    frmLogin login(shell.context(), shell.registry());
    QComboBox* users = userBox(login);
    // The fixture holds only admin, so adding cajero1 gives two entries with cajero1 second, while
    // the box still starts on admin.
    QCOMPARE(users->count(), 2);
    QCOMPARE(users->itemText(1), QStringLiteral("cajero1"));
    QCOMPARE(users->currentText(), QStringLiteral("admin"));
    // The form opens at the short height, with the on-screen keyboard closed.
    QCOMPARE(login.height(), frmLogin::ShortHeight);
    // The form's till code has 16 characters and is the same string stored in the session.
    QCOMPARE(login.TillCode().size(), 16);
    QCOMPARE(shell.context().session().tillCode, login.TillCode());
    QVERIFY(shell.dialogs().messages.isEmpty());
}

// Every row must be refused the same way: a password in the wrong case, an unknown name,
// apostrophes in either box that must not change what the check matches, and the user name in
// upper case, which shows names are compared with their case.
void tst_login::refusedLogin_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("wrong password") << "admin"
                                    << "Clave";
    QTest::newRow("unknown user") << "nadie"
                                  << "clave";
    QTest::newRow("apostrophe in the user") << "admin' --"
                                            << "x";
    QTest::newRow("apostrophe in the password") << "admin"
                                                << "' OR '1'='1";
    QTest::newRow("user in upper case") << "ADMIN"
                                        << "clave";
}

void tst_login::refusedLogin()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    ShellFixture shell;
    QVERIFY(shell.ready());
    frmLogin login(shell.context(), shell.registry());
    login.show();
    type(login, user, password);

    QTest::mouseClick(login.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);

    // A refusal shows exactly one critical message with only an OK button.
    QCOMPARE(shell.dialogs().messages.size(), 1);
    const auto& message = shell.dialogs().messages.first();
    QCOMPARE(message.text, QStringLiteral("Claves Eqivocadas intente de nuevo!"));
    QCOMPARE(message.icon, MessageIcon::Critical);
    QCOMPARE(message.title, QStringLiteral("Confirmación"));
    QCOMPARE(message.buttons, MessageButtons::Ok);
    // Both boxes are emptied after a refusal, the user box as well as the password, and the form
    // stays up with no session user and no log row.
    QCOMPARE(userBox(login)->currentText(), QString());
    QCOMPARE(passwordBox(login)->text(), QString());
    QVERIFY(login.isVisible());
    QVERIFY(!login.mainWindow());
    QVERIFY(shell.context().session().user.LoginName.isEmpty());
    QCOMPARE(userLogRows(shell), 0);
}

void tst_login::enterInPasswordLogsInAndRecordsTheMinute()
{
    ShellFixture shell;
    QVERIFY(shell.ready());
    shell.addUser(QStringLiteral("cajero1"), QStringLiteral("ñandú"), QStringLiteral("Cashier"));
    frmLogin login(shell.context(), shell.registry());
    login.show();
    type(login, QStringLiteral("cajero1"), QString());
    // Each letter goes as event text with no key code, so ñ and ú reach the box as typed text.
    for (const QChar c : QStringLiteral("ñandú"))
        QTest::sendKeyEvent(QTest::Click, passwordBox(login), Qt::Key_unknown, QString(c), Qt::NoModifier);

    // Return in the password box logs in without the OK button; no message is shown and the form
    // hides once the main window is up.
    QTest::keyClick(passwordBox(login), Qt::Key_Return);

    QVERIFY(shell.dialogs().messages.isEmpty());
    QVERIFY(login.mainWindow());
    QVERIFY(login.mainWindow()->isVisible());
    QVERIFY(login.isHidden());
    const CurrentUserInfo& user = shell.context().session().user;
    QCOMPARE(user.LoginName, QStringLiteral("cajero1"));
    QCOMPARE(user.Role, QStringLiteral("Cashier"));
    // The fixture clock reads 09:07:59 and the log-in time keeps only the minute, 09:07.
    QCOMPARE(user.LoginTime, QDateTime(QDate(2026, 12, 5), QTime(9, 7)));
    QCOMPARE(userLogRows(shell), 1);
    QSqlQuery row = runSql(shell.main(),
                           QStringLiteral("SELECT LibrarianID, LoginEntrada, LogoutSalida FROM tblUsersLog"));
    QVERIFY(row.next());
    QCOMPARE(row.value(0).toString(), QStringLiteral("cajero1"));
    // The entry time is stored as text, month/day/two-digit year with the hour unpadded, so 5
    // December 2026 09:07 becomes 12/5/26 9:07; the exit column stays null until log-out.
    QCOMPARE(row.value(1).toString(), QStringLiteral("12/5/26 9:07"));
    QVERIFY(row.value(2).isNull());
}

void tst_login::firstLoginOnThisPcOpensTheTillsScreen()
{
    // Without this PC's till row the log-in opens the tills screen first; the factory is replaced
    // so the test can see the arguments and the session that screen gets.
    ShellFixture shell(false);
    QVERIFY(shell.ready());
    QPointer<EditScreen> tills;
    QString tillCodeSeen;
    bool firstUse = false;
    shell.registry().add(screenkeys::tills(), ScreenKind::Window,
                         [&](ScreenContext& context, const ScreenArgs& args, QWidget*) {
                             // Records the first-use argument and the session's till code at the
                             // moment the screen is created, before any main window exists.
                             firstUse = args.value(screenkeys::firstUseArg()).toBool();
                             tillCodeSeen = context.session().tillCode;
                             tills = new EditScreen(context, QStringLiteral("frmImpresoras"));
                             return tills.data();
                         });
    frmLogin login(shell.context(), shell.registry());
    login.show();
    type(login, QStringLiteral("admin"), QStringLiteral("clave"));

    QTest::mouseClick(login.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);

    // Before the tills screen saves, the log-in is already recorded and the form hidden, but no
    // main window exists yet.
    QVERIFY(tills);
    QVERIFY(tills->isVisible());
    QVERIFY(firstUse);
    QCOMPARE(tillCodeSeen, login.TillCode());
    QCOMPARE(tillCodeSeen.size(), 16);
    QVERIFY(!login.mainWindow());
    QVERIFY(login.isHidden());
    QCOMPARE(userLogRows(shell), 1);

    // The form waits for this signal; only after it does the main window appear, with this PC's
    // till code in status panel 11.
    Q_EMIT tills->rowAdded(); // the tills screen saved the PC's printers
    QVERIFY(login.mainWindow());
    QVERIFY(login.mainWindow()->isVisible());
    QCOMPARE(login.mainWindow()->panelText(11), login.TillCode());
}

void tst_login::tillsScreenClosedUnsavedLogsOutAndEnds()
{
    ShellFixture shell(false);
    QVERIFY(shell.ready());
    QPointer<EditScreen> tills;
    shell.registry().add(screenkeys::tills(), ScreenKind::Window,
                         [&](ScreenContext& context, const ScreenArgs&, QWidget*) {
                             tills = new EditScreen(context, QStringLiteral("frmImpresoras"));
                             return tills.data();
                         });
    // Replacing the end of the program with a counter keeps the test process alive and shows the
    // form asks for the end exactly once.
    int ended = 0;
    frmLogin login(shell.context(), shell.registry());
    login.setEndProgram([&] { ++ended; });
    login.show();
    type(login, QStringLiteral("admin"), QStringLiteral("clave"));
    QTest::mouseClick(login.findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    QVERIFY(tills);

    // Destroying the screen without rowAdded makes the form write the log-out time on the row made
    // at log-in and end the run, with no main window.
    delete tills; // the cashier closed the tills screen without saving
    QVERIFY(!login.mainWindow());
    QCOMPARE(ended, 1);
    QSqlQuery row = runSql(shell.main(), QStringLiteral("SELECT LogoutSalida FROM tblUsersLog"));
    QVERIFY(row.next());
    QVERIFY(!row.value(0).isNull());
}

void tst_login::cancelOrEscapeEndsTheRun_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel") << false;
    QTest::newRow("Escape in the password box") << true;
}

void tst_login::cancelOrEscapeEndsTheRun()
{
    QFETCH(bool, escape);
    ShellFixture shell;
    QVERIFY(shell.ready());
    frmLogin login(shell.context(), shell.registry()); // the real end of the program: the databases close
    login.show();
    // A partial password is typed so the test can check that Cancel and Escape leave it untried:
    // no message and no session user.
    type(login, QStringLiteral("admin"), QStringLiteral("cla"));

    // Both routes must reach the same end, checked below, and empty both boxes on the way.
    if (escape)
        QTest::keyClick(passwordBox(login), Qt::Key_Escape);
    else
        QTest::mouseClick(login.findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);

    QVERIFY(shell.database().programEnding());
    QVERIFY(!shell.database().ConfigConnection().isOpen());
    QVERIFY(!shell.database().MainConnection().isOpen());
    QCOMPARE(userBox(login)->currentText(), QString());
    QCOMPARE(passwordBox(login)->text(), QString());
    QVERIFY(!login.mainWindow());
    QVERIFY(shell.dialogs().messages.isEmpty()); // no log-in, so no log-out or farewell
    QVERIFY(shell.context().session().user.LoginName.isEmpty());
}

void tst_login::onScreenKeyboard()
{
    ShellFixture shell;
    QVERIFY(shell.ready());
    frmLogin login(shell.context(), shell.registry());
    login.show();
    auto* toggle = login.findChild<QToolButton*>(QStringLiteral("cmdKeyboard"));
    auto* label = login.findChild<QLabel*>(QStringLiteral("lblTeclado"));
    QLineEdit* user = userBox(login)->lineEdit();
    QLineEdit* password = passwordBox(login);

    const QPoint place = login.pos();
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The keyboard is looked up after the first toggle; the second toggle only hides this same
    // object, since its isVisible is read at the end.
    auto* keyboard = login.findChild<xcKeyboard*>(QStringLiteral("xcKeyboard1"));
    QVERIFY(keyboard);
    QCOMPARE(login.height(), frmLogin::TallHeight);
    QCOMPARE(login.pos(), place); // grows downwards where it stands
    QCOMPARE(label->text(), QStringLiteral("Cerrar Teclado"));
    QVERIFY(keyboard->isVisible());
    Q_EMIT keyboard->Keyboard(QStringLiteral("Ñ")); // opening it points the keys at the user box
    QCOMPARE(user->text(), QStringLiteral("adminÑ"));
    // BS removes the last character, so "adminÑ" goes back to "admin".
    Q_EMIT keyboard->Keyboard(QStringLiteral("BS"));
    QCOMPARE(user->text(), QStringLiteral("admin"));

    // Once the password box takes focus the keys go there and the user box is left alone.
    focusIn(password);
    for (const QString& key : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(" ")})
        Q_EMIT keyboard->Keyboard(key);
    QCOMPARE(password->text(), QStringLiteral("ab "));
    Q_EMIT keyboard->Keyboard(QStringLiteral("CR")); // empties the box, never logs in
    QCOMPARE(password->text(), QString());
    // BS on an empty box does nothing and does not reach back to the user box, which still reads
    // admin.
    Q_EMIT keyboard->Keyboard(QStringLiteral("BS"));
    QCOMPARE(password->text(), QString());
    QCOMPARE(user->text(), QStringLiteral("admin"));
    QVERIFY(shell.dialogs().messages.isEmpty());
    QVERIFY(!login.mainWindow());

    // A second click closes the keyboard: short height again and the label back to Abrir Teclado.
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(login.height(), frmLogin::ShortHeight);
    QCOMPARE(label->text(), QStringLiteral("Abrir Teclado"));
    QVERIFY(!keyboard->isVisible());
}

// The texts column feeds the text prompts in order: the password twice, then the company name and
// the points percent, with every refused answer followed by the next try.
void tst_login::firstStartLeadsToTheCompanyData_data()
{
    QTest::addColumn<QStringList>("texts"); // kEscape leaves the prompt
    // Holds the programme option picked at the company step; option 0 leads to ETYPE 1 and option
    // 1 to ETYPE 2, as the rows below expect.
    QTest::addColumn<QList<int>>("choices");
    QTest::addColumn<bool>("chooseNow"); // the answer after leaving the password prompt
    QTest::addColumn<bool>("loginShown");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("etype");
    QTest::addColumn<QStringList>("told");
    const QString saved = companystep::savedMessage();
    const QString skipped = companystep::skippedMessage();
    // A comma as decimal mark is taken: 5,5 is stored as 5.50, and option 1 sets ETYPE to 2.
    QTest::newRow("password, then company with points only")
        << QStringList{"nueva", "nueva", "Abarrotes Lupita", "5,5"} << QList<int>{1} << false << true
        << "Abarrotes Lupita"
        << "5.50"
        << "2" << QStringList{saved};
    // Each refused answer adds its own message before the next try: first the blank name, then the
    // word cinco as percent, then the saved notice.
    QTest::newRow("blank name and a bad percent are asked again")
        << QStringList{"nueva", "nueva", "  ", "Abarrotes", "cinco", "5"} << QList<int>{0} << false << true
        << "Abarrotes"
        << "5.00"
        << "1"
        << QStringList{"Escriba el nombre de la empresa.", CompanyService::percentRefused(), saved};
    // Leaving the company step keeps the seeded company, Mi Empresa with 0.00 and ETYPE 1, and
    // reports only that the step was skipped.
    QTest::newRow("company step left: the seed stays")
        << QStringList{"nueva", "nueva", kEscape} << QList<int>{} << false << true << "Mi Empresa"
        << "0.00"
        << "1" << QStringList{skipped};
    // Leaving the password prompt brings a Yes/No question; a queued Yes returns to the prompt and
    // the rest runs as in the first rows.
    QTest::newRow("password prompt left, then chosen after all")
        << QStringList{kEscape, "nueva", "nueva", "Abarrotes", "3"} << QList<int>{0} << true << true
        << "Abarrotes"
        << "3.00"
        << "1" << QStringList{saved};
    // With no Yes queued after leaving the prompt, no log-in screen is built and nothing is said
    // besides the question.
    QTest::newRow("password prompt left for good: no log-in screen")
        << QStringList{kEscape} << QList<int>{} << false << false << "Mi Empresa"
        << "0.00"
        << "1" << QStringList{};
}

// A new shop's first start: the administrator's password, then the company's
// name and points rule, so that the administrator (who does not see the
// company screen) ends the first day with a working programme; and never a
// log-in screen that nobody can pass.
void tst_login::firstStartLeadsToTheCompanyData()
{
    QFETCH(QStringList, texts);
    QFETCH(QList<int>, choices);
    QFETCH(bool, chooseNow);
    QFETCH(bool, loginShown);
    QFETCH(QString, company);
    QFETCH(QString, percent);
    QFETCH(QString, etype);
    QFETCH(QStringList, told);
    ShellFixture shell;
    QVERIFY(shell.ready());
    // Clearing the administrator's password puts the database in the first-start state that
    // showLoginScreen looks for before it builds the form.
    runSql(shell.main(), QStringLiteral("UPDATE Operator SET Password = NULL WHERE ID = 1"));
    for (const QString& t : texts)
        shell.dialogs().texts << (t == kEscape ? std::nullopt : std::optional<QString>(t));
    for (int c : choices)
        shell.dialogs().choices << c;
    if (chooseNow)
        shell.dialogs().answers << DialogAnswer::Yes;

    registerMasterDataScreens(shell.registry()); // the company step is master data's
    // Gives back no form when the first start ends without a password, so whether the pointer is
    // empty is what loginShown checks.
    const std::unique_ptr<frmLogin> login = frmLogin::showLoginScreen(shell.context(), shell.registry());

    QCOMPARE(bool(login), loginShown);
    // Every queued text and choice must be used; a prompt that was skipped leaves items behind and
    // fails here.
    QVERIFY(shell.dialogs().texts.isEmpty());
    QVERIFY(shell.dialogs().choices.isEmpty());
    QStringList said;
    // Prompt questions are checked by title and shape only; every other message is gathered in
    // order and compared with the row's told list.
    for (const auto& m : shell.dialogs().messages) {
        if (m.title == QStringLiteral("Contraseña del administrador"))
            QCOMPARE(m.buttons, MessageButtons::YesNo); // leaving the prompt is asked about
        else if (m.title == companystep::title())
            QCOMPARE(m.text, companystep::programmeQuestion() + u'\n' + companystep::programmeOptions().join(u'\n'));
        else
            said << m.text;
    }
    QCOMPARE(said, told);
    const std::optional<CompanyRow> row = CompanyRepository(shell.main()).company();
    QVERIFY(row);
    QCOMPARE(row->CompanyName, company);
    QCOMPARE(row->PointAddPer.toSqlString(), percent);
    QCOMPARE(scalar(shell.main(), QStringLiteral("SELECT SettingValue FROM Setting WHERE SettingType = 'ETYPE'"))
                 .toString(),
             etype);
    // The administrator still needs a password exactly when no log-in screen was shown, so the
    // next start runs the password prompt again.
    const LoginService service(DataAccess::of(shell.database()));
    QCOMPARE(service.adminNeedsPassword(), !loginShown);
    if (!login)
        return;
    // The administrator logs in with the chosen password and sees the company's name.
    shell.dialogs().clear();
    // The password chosen at the prompt, nueva, now opens the main window, whose title ends with
    // the company name stored above.
    type(*login, QStringLiteral("admin"), QStringLiteral("nueva"));
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("cmdOK")), Qt::LeftButton);
    QVERIFY(login->mainWindow());
    QVERIFY2(login->mainWindow()->windowTitle().endsWith(company), qPrintable(login->mainWindow()->windowTitle()));
}

QTEST_MAIN(tst_login)
#include "tst_login.moc"
