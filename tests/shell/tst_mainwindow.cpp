/*
 * Exercises the main window over a ShellFixture session set either by becomeUser or by a real
 * log-in. It covers the navigation groups each role gets, how the ETYPE setting shapes the wallet
 * group, the caption, status panels and starting toolbar, and what happens when the Setting table
 * can't be read. It also covers how toolbar actions reach the active child, which screens an item
 * click closes, and the close sequence. Screens come from factories in the fixture's
 * ScreenRegistry, so tests put in RecordingChild, plain widgets or ConnectionKeeper and watch what
 * the window does with them. Each test builds its own fixture and window.
 */
#include "ChildScreen.h"
#include "LoginService.h"
#include "MDIForm1.h"
#include "NavigationBar.h"
#include "ScreenRegistry.h"
#include "Settings.h"
#include "ShellFixture.h"
#include "Sql.h"
#include "frmLogin.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QTest>
#include <QToolButton>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Every group but the import, which only a Manager or an Admin sees.
const QStringList kAllGroups = {"EMPRESA", "MONEDEROS", "TARJETASNEW", "CONFIG", "REPORTES", "AYUDA"};

// A child screen that records the toolbar commands it receives.
class RecordingChild : public ChildScreen
{
public:
    // Turns on all five toolbar buttons when created, so opening this child is what enables them
    // in the main window.
    RecordingChild(ScreenContext& context, QStringList* log) : ChildScreen(context), m_log(log)
    {
        SetToolbarButtons(true, true, true, true, true);
    }
    // Logs every command name it receives and throws on Eliminar, so a test can see whether the
    // window goes on passing later commands after a child throws.
    void CommandPass(const QString& srcPerformWhat) override
    {
        *m_log << srcPerformWhat;
        if (srcPerformWhat == QLatin1String("Eliminar"))
            throw AppError(5, QStringLiteral("falla"), QStringLiteral("Kavuro"));
    }

private:
    // Not owned: it points at TestScreens::commands, which must outlive every child made from it.
    QStringList* m_log;
};

// Navigation items are tool buttons named by their item key. A QVERIFY2 failure here returns only
// from this helper, so the calling test goes on after the failure is marked.
void click(MDIForm1& window, const QString& itemKey)
{
    auto* item = window.navigationBar()->findChild<QToolButton*>(itemKey);
    QVERIFY2(item, qPrintable(itemKey));
    QTest::mouseClick(item, Qt::LeftButton);
}

// Actions are found by object name and triggered directly, as a toolbar or menu click would.
void trigger(MDIForm1& window, const QString& action)
{
    window.findChild<QAction*>(action)->trigger();
}

// Registers screens for the keys a test opens in the fixture's registry.
struct TestScreens
{
    // Holds the fixture's registry by reference; the factories capture this, so TestScreens must
    // live as long as the window can open screens.
    explicit TestScreens(ShellFixture& shell) : registry(shell.registry()) {}
    ScreenRegistry& registry;
    QStringList commands;
    void child(const QString& key)
    {
        // Each opening makes a new RecordingChild, and all of them log into the one commands list.
        registry.add(key, ScreenKind::Child, [this](ScreenContext& context, const ScreenArgs&, QWidget*) {
            return new RecordingChild(context, &commands);
        });
    }
    void window(const QString& key)
    {
        // Window screens here are plain widgets given the main widget as parent, so they go away
        // with the main window.
        registry.add(key, ScreenKind::Window,
                     [](ScreenContext&, const ScreenArgs&, QWidget* main) { return new QWidget(main); });
    }
};

// A screen whose services keep the main connection, as the tills' and the lists' do.
class ConnectionKeeper : public ChildScreen
{
public:
    // Copies the main connection's handle; while any copy lives, removing that connection makes Qt
    // warn that it is still in use.
    explicit ConnectionKeeper(ScreenContext& context)
        : ChildScreen(context), m_db(context.database().MainConnection())
    {
    }

private:
    // The copy that keeps the connection in use until this screen is destroyed.
    QSqlDatabase m_db;
};

} // namespace

// The main window: navigation, role limits, toolbar protocol, status bar and
// the end of the run.
class tst_mainwindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roleSeesItsGroups_data();
    void roleSeesItsGroups();
    void walletItemFollowsEtype_data();
    void walletItemFollowsEtype();
    void captionStatusBarAndToolbar();
    void unreadableSettingsStillLimitTheRole_data();
    void unreadableSettingsStillLimitTheRole();
    void toolbarCommandsGoToTheActiveChild();
    void itemClickClosesChildrenButNotWindows();
    void itemsWithoutScreenAndManual();
    void closingAsksThenRecordsTheLogout();
    void closingEndsTheScreensBeforeTheDatabases();
};

// Groups are compared as ordered lists, so the order the window adds them in matters as well as
// which ones appear.
void tst_mainwindow::roleSeesItsGroups_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("groups");
    QTest::newRow("Admin") << "Admin"
                           << QStringList{"MONEDEROS", "TARJETASNEW", "IMPORTAR", "CONFIG", "REPORTES", "AYUDA"};
    QTest::newRow("Manager") << "Manager" << QStringList{"MONEDEROS", "IMPORTAR", "REPORTES", "AYUDA"};
    QTest::newRow("Cashier") << "Cashier" << QStringList{"MONEDEROS", "AYUDA"};
    QTest::newRow("Company") << "Company" << kAllGroups;
    // Only the exact names Admin, Manager and Cashier narrow the groups; cashier in lower case and
    // an empty role both get every group but the import.
    QTest::newRow("lower-case cashier") << "cashier" << kAllGroups;
    QTest::newRow("empty role") << "" << kAllGroups;
}

void tst_mainwindow::roleSeesItsGroups()
{
    QFETCH(QString, role);
    QFETCH(QStringList, groups);
    ShellFixture shell;
    QVERIFY(shell.ready());
    shell.becomeUser(role);
    MDIForm1 window(shell.context(), shell.registry(), {});
    QCOMPARE(window.navigationBar()->groupKeys(), groups);
    // A normal load shows no message.
    QVERIFY(shell.dialogs().messages.isEmpty());
}

void tst_mainwindow::walletItemFollowsEtype_data()
{
    QTest::addColumn<QString>("etype");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("pointsHint");
    // ETYPE 1 lists the debit item with points and records, and ETYPE 2 drops DEBITO. The points
    // hint differs between them only in the case of one letter, so it is compared exactly.
    QTest::newRow("both programmes") << "1" << QStringList{"DEBITO", "PUNTOS", "REGISTROS"}
                                     << "Agrega y descuenta Puntos de La Tarjeta de Lealtad.";
    QTest::newRow("points only") << "2" << QStringList{"PUNTOS", "REGISTROS"}
                                 << "Agrega y descuenta Puntos de la Tarjeta de Lealtad.";
}

void tst_mainwindow::walletItemFollowsEtype()
{
    QFETCH(QString, etype);
    QFETCH(QStringList, items);
    QFETCH(QString, pointsHint);
    ShellFixture shell;
    QVERIFY(shell.ready());
    // The setting is written with a bound value, then the Company role is used so that no group is
    // hidden by role.
    runSql(shell.main(), QStringLiteral("UPDATE Setting SET SettingValue = :v WHERE SettingType = 'ETYPE'"),
           {{QStringLiteral("v"), etype}});
    shell.becomeUser(QStringLiteral("Company"));
    MDIForm1 window(shell.context(), shell.registry(), {});
    NavigationBar* bar = window.navigationBar();
    QCOMPARE(bar->itemKeys(QStringLiteral("MONEDEROS")), items);
    QCOMPARE(bar->itemHint(QStringLiteral("PUNTOS")), pointsHint);
    QCOMPARE(bar->itemCaption(QStringLiteral("PUNTOS")), QStringLiteral("Puntos de Lealtad"));
    QCOMPARE(bar->groupTitle(QStringLiteral("MONEDEROS")), QStringLiteral("Monederos"));
    // The CONFIG items are the same whatever ETYPE says.
    QCOMPARE(bar->itemKeys(QStringLiteral("CONFIG")),
             (QStringList{"ALTAUSERS", "CONEXION", "RESPALDO", "IMPRESORAS"}));
}

void tst_mainwindow::captionStatusBarAndToolbar()
{
    ShellFixture shell;
    QVERIFY(shell.ready());
    shell.becomeUser(QStringLiteral("Admin"));
    MDIForm1 window(shell.context(), shell.registry(), {});
    // The caption joins the fixed name and version with the seeded company name.
    QCOMPARE(window.windowTitle(), QStringLiteral("Kavuro vr. 1.0 - Mi Empresa"));
    // There is no close button in the title bar, so the run ends through the lcmdCloseApp action,
    // the one action enabled at the start.
    QVERIFY(!(window.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(window.panelText(2), QStringLiteral("User Name:"));
    QCOMPARE(window.panelText(3), QStringLiteral("usuario"));
    QCOMPARE(window.panelText(5), QStringLiteral("Ingreso:"));
    QCOMPARE(window.panelText(8), QStringLiteral("Fecha:"));
    // The date panel shows the fixture's clock as dd/MM/yyyy.
    QCOMPARE(window.panelText(9), QStringLiteral("05/12/2026"));
    QCOMPARE(window.panelText(10), QStringLiteral("Caja"));
    QCOMPARE(window.panelText(11), shell.context().session().tillCode);
    QVERIFY(window.findChild<QWidget*>(QStringLiteral("Panel14")));
    // With no child open, every document button starts disabled.
    for (const char* name : {"cmdAdd", "CMDEDIT", "cmddelete", "cmdPrint", "cmdClose"})
        QVERIFY2(!window.findChild<QAction*>(QLatin1String(name))->isEnabled(), name);
    QVERIFY(window.findChild<QAction*>(QStringLiteral("lcmdCloseApp"))->isEnabled());
}

void tst_mainwindow::unreadableSettingsStillLimitTheRole_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QStringList>("groups");
    // Renaming the table makes Setting unreadable, while deleting the ETYPE row leaves it readable
    // but without the value. Both must give one error message and still limit the role.
    const QString unreadable = QStringLiteral("ALTER TABLE Setting RENAME TO SettingOld");
    const QString missing = QStringLiteral("DELETE FROM Setting WHERE SettingType = 'ETYPE'");
    QTest::newRow("unreadable, Cashier") << unreadable << "Cashier" << QStringList{"MONEDEROS", "AYUDA"};
    QTest::newRow("unreadable, Manager")
        << unreadable << "Manager" << QStringList{"MONEDEROS", "IMPORTAR", "REPORTES", "AYUDA"};
    QTest::newRow("unreadable, Admin")
        << unreadable << "Admin"
        << QStringList{"MONEDEROS", "TARJETASNEW", "IMPORTAR", "CONFIG", "REPORTES", "AYUDA"};
    QTest::newRow("unreadable, Company") << unreadable << "Company" << kAllGroups;
    QTest::newRow("no ETYPE row, Cashier") << missing << "Cashier" << QStringList{"MONEDEROS", "AYUDA"};
    QTest::newRow("no ETYPE row, Company") << missing << "Company" << kAllGroups;
}

void tst_mainwindow::unreadableSettingsStillLimitTheRole()
{
    QFETCH(QString, fault);
    QFETCH(QString, role);
    QFETCH(QStringList, groups);
    ShellFixture shell;
    QVERIFY(shell.ready());
    runSql(shell.main(), fault);
    shell.becomeUser(role);
    MDIForm1 window(shell.context(), shell.registry(), {});
    // Exactly one error is shown during load, and it ends with the load routine's name; the part
    // in between is not checked.
    QCOMPARE(shell.dialogs().messages.size(), 1);
    const auto& message = shell.dialogs().messages.first();
    QVERIFY2(message.text.startsWith(QLatin1String("Error ")), qPrintable(message.text));
    QVERIFY2(message.text.endsWith(QLatin1String(")  MDIForm_Load de Formulario MDIForm1")),
             qPrintable(message.text));
    QCOMPARE(message.buttons, MessageButtons::Ok);
    // The role's groups, with both card programmes, and what the till screens read.
    QCOMPARE(window.navigationBar()->groupKeys(), groups);
    // Without a readable ETYPE the wallet group falls back to both programmes, the same items as
    // ETYPE 1.
    QCOMPARE(window.navigationBar()->itemKeys(QStringLiteral("MONEDEROS")),
             (QStringList{"DEBITO", "PUNTOS", "REGISTROS"}));
    // The till code panel and the caption are still filled despite the error.
    QCOMPARE(window.panelText(11), shell.context().session().tillCode);
    QCOMPARE(window.windowTitle(), QStringLiteral("Kavuro vr. 1.0 - Mi Empresa"));
}

void tst_mainwindow::toolbarCommandsGoToTheActiveChild()
{
    ShellFixture shell;
    QVERIFY(shell.ready());
    shell.becomeUser(QStringLiteral("Admin"));
    TestScreens screens(shell);
    screens.child(QStringLiteral("ALTAUSERS"));
    MDIForm1 window(shell.context(), shell.registry(), {});
    window.show();

    // With no child open, enabled buttons lead nowhere: Add reaches no screen and shows nothing.
    // The buttons are then turned off so that the child's own call is what turns them on.
    window.SetToolbarButtons(true, true, true, true, true);
    trigger(window, QStringLiteral("cmdAdd")); // no child open: nothing happens
    QVERIFY(shell.dialogs().messages.isEmpty());
    QVERIFY(screens.commands.isEmpty());
    window.SetToolbarButtons(false, false, false, false, false);

    click(window, QStringLiteral("ALTAUSERS"));
    QCOMPARE(window.childScreens().size(), 1);
    QVERIFY(window.findChild<QAction*>(QStringLiteral("cmdPrint"))->isEnabled()); // set by the child
    // The five actions map in this order to Agregar, Editar, Eliminar, Imprimir and Cerrar;
    // Eliminar throws in the child, yet Imprimir and Cerrar still arrive.
    for (const char* name : {"cmdAdd", "CMDEDIT", "cmddelete", "cmdPrint", "cmdClose"})
        trigger(window, QLatin1String(name));
    QCOMPARE(screens.commands, (QStringList{"Agregar", "Editar", "Eliminar", "Imprimir", "Cerrar"}));
    QVERIFY(shell.dialogs().messages.isEmpty()); // the child's failure is not reported by the main window
}

void tst_mainwindow::itemClickClosesChildrenButNotWindows()
{
    ShellFixture shell;
    QVERIFY(shell.ready());
    shell.becomeUser(QStringLiteral("Company"));
    TestScreens screens(shell);
    screens.child(QStringLiteral("ALTAUSERS"));
    screens.child(QStringLiteral("ALTACLIENTE"));
    screens.window(QStringLiteral("PUNTOS"));
    MDIForm1 window(shell.context(), shell.registry(), {});
    window.show();

    // Opening a child and then a separate window leaves no children; afterwards a second child
    // click replaces the first, so one child remains.
    click(window, QStringLiteral("ALTACLIENTE"));
    click(window, QStringLiteral("PUNTOS"));
    QCOMPARE(window.childScreens().size(), 0); // a separate window also closes the children first
    click(window, QStringLiteral("ALTACLIENTE"));
    click(window, QStringLiteral("ALTAUSERS"));
    // Runs any pending deferred deletions before counting, so closed children are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QCOMPARE(window.childScreens().size(), 1);
    const QWidgetList windows = QApplication::topLevelWidgets();
    // The PUNTOS window opened earlier is still there as a visible top-level widget whose parent
    // is the main window.
    const bool pointsOpen = std::any_of(windows.cbegin(), windows.cend(), [&](QWidget* w) {
        return w != &window && w->parentWidget() == &window && w->isVisible();
    });
    QVERIFY(pointsOpen);
}

void tst_mainwindow::itemsWithoutScreenAndManual()
{
    ShellFixture shell;
    QVERIFY(shell.ready());
    shell.becomeUser(QStringLiteral("Company"));
    // The manual's address is read from this setting when MANUAL is clicked; the scripted dialogs
    // record the URL rather than opening it.
    settings::setValue(QStringLiteral("ManualWeb"), QStringLiteral("https://manual.example.test/kavuro"));
    TestScreens screens(shell);
    screens.child(QStringLiteral("ALTAUSERS"));
    MDIForm1 window(shell.context(), shell.registry(), {});
    window.show();
    click(window, QStringLiteral("ALTAUSERS"));

    click(window, QStringLiteral("MANUAL"));
    QCOMPARE(shell.dialogs().openedUrls,
             (QList<QUrl>{QUrl(QStringLiteral("https://manual.example.test/kavuro"))}));
    QCOMPARE(window.childScreens().size(), 1); // the manual closes no screen

    // Items with no screen behind them still close the open child, and show nothing.
    click(window, QStringLiteral("FORMA"));    // no company screen registered
    click(window, QStringLiteral("CONEXION")); // no connection screen hooked
    QCOMPARE(window.childScreens().size(), 0);
    QVERIFY(shell.dialogs().messages.isEmpty());
}

void tst_mainwindow::closingAsksThenRecordsTheLogout()
{
    ShellFixture shell;
    QVERIFY(shell.ready());
    // The file name is kept now because the main connection is closed by the time the file is read
    // back.
    const QString mainFile = shell.mainFile();
    // An earlier run of the same user in the same minute left an open row.
    const qint64 earlier =
        LoginService(DataAccess::of(shell.database()))
            .recordLogin(QStringLiteral("admin"), QDateTime(QDate(2026, 12, 5), QTime(9, 7)));
    // The real log-in writes a second row for the same user and minute; only that row, not the
    // earlier one, must get the log-out time.
    frmLogin login(shell.context(), shell.registry());
    login.show();
    login.findChild<QComboBox*>(QStringLiteral("cboUser"))->setEditText(QStringLiteral("admin"));
    login.findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(QStringLiteral("clave"));
    QTest::keyClick(login.findChild<QLineEdit*>(QStringLiteral("txtPassword")), Qt::Key_Return);
    MDIForm1* window = login.mainWindow();
    QVERIFY(window);

    // Answering No refuses the close: the window stays, the main connection stays open and no row
    // gets a log-out time.
    shell.dialogs().answers << DialogAnswer::No;
    QVERIFY(!window->close());
    QCOMPARE(shell.dialogs().messages.size(), 1);
    const auto question = shell.dialogs().messages.first();
    QCOMPARE(question.text, QStringLiteral("Esto cerrara la aplicación ¿Desea continuar?"));
    QCOMPARE(question.icon, MessageIcon::Warning);
    QCOMPARE(question.title, QStringLiteral("Kavuro"));
    QCOMPARE(question.buttons, MessageButtons::YesNo);
    QVERIFY(window->isVisible());
    QVERIFY(shell.context().database().MainConnected());
    QVERIFY(scalar(shell.main(),
                   QStringLiteral("SELECT COUNT(*) FROM tblUsersLog WHERE LogoutSalida IS NOT NULL"))
                .toInt() == 0);

    shell.dialogs().clear();
    // The clock moves to 18:30:45 so the exit differs from the entry; it is kept to the minute,
    // 18:30, both in the row and in the farewell title.
    shell.setNow(QDateTime(QDate(2026, 12, 5), QTime(18, 30, 45)));
    shell.dialogs().answers << DialogAnswer::Yes;
    QVERIFY(window->close());
    // Two messages now: the question again, then the farewell, whose title uses the system
    // locale's short date-time format.
    QCOMPARE(shell.dialogs().messages.size(), 2);
    const auto farewell = shell.dialogs().messages.at(1);
    QCOMPARE(farewell.text, QStringLiteral("admin a salido exitosamente del sistema."));
    QCOMPARE(farewell.icon, MessageIcon::Information);
    QCOMPARE(farewell.title, QStringLiteral("Hora de Salida: ") +
                                 QLocale::system().toString(QDateTime(QDate(2026, 12, 5), QTime(18, 30)),
                                                            QLocale::ShortFormat));
    QVERIFY(!shell.context().database().MainConnection().isOpen());

    // Read the file back on a connection of the test's own.
    {
        // A connection under its own name, so it does not clash with the program's connections.
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        check.setDatabaseName(mainFile);
        QVERIFY(check.open());
        QSqlQuery rows =
            runSql(check, QStringLiteral("SELECT LogID, LoginEntrada, LogoutSalida FROM tblUsersLog "
                                         "ORDER BY LogID"));
        QVERIFY(rows.next());
        QCOMPARE(rows.value(0).toLongLong(), earlier);
        QVERIFY(rows.value(2).isNull());
        QVERIFY(rows.next());
        QCOMPARE(rows.value(1).toString(), QStringLiteral("12/5/26 9:07"));
        QCOMPARE(rows.value(2).toString(), QStringLiteral("12/5/26 18:30"));
        QVERIFY(!rows.next());
    }
    // Removed only after the block has destroyed the handle and the query, otherwise Qt warns that
    // the connection is still in use.
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
}

void tst_mainwindow::closingEndsTheScreensBeforeTheDatabases()
{
    ShellFixture shell;
    QVERIFY(shell.ready());
    shell.becomeUser(QStringLiteral("Company"));
    QPointer<QWidget> till, list;
    // The window factory gives its screen the main widget as parent, so that screen cannot outlive
    // the main window; the child comes from the child factory.
    shell.registry().add(QStringLiteral("PUNTOS"), ScreenKind::Window,
                         [&till](ScreenContext& context, const ScreenArgs&, QWidget* main) {
                             auto* screen = new ConnectionKeeper(context);
                             screen->setParent(main);
                             till = screen;
                             return screen;
                         });
    shell.registry().add(QStringLiteral("ALTACLIENTE"), ScreenKind::Child,
                         [&list](ScreenContext& context, const ScreenArgs&, QWidget*) {
                             auto* screen = new ConnectionKeeper(context);
                             list = screen;
                             return screen;
                         });
    MDIForm1 window(shell.context(), shell.registry(), {});
    window.show();
    click(window, QStringLiteral("PUNTOS"));
    click(window, QStringLiteral("ALTACLIENTE"));
    QVERIFY(till && list);

    // Closing the connection while a screen still holds it leaves that screen
    // with a dead handle, and Qt says so.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
    // Together with the warning check, the close passes only if both screens and their handles are
    // gone before the main connection is removed.
    shell.dialogs().answers << DialogAnswer::Yes;
    QVERIFY(window.close());
    // Both guarded pointers are null after the close, so each screen was destroyed by it.
    QVERIFY(till.isNull());
    QVERIFY(list.isNull());
    QVERIFY(!shell.context().database().MainConnection().isOpen());
}

QTEST_MAIN(tst_mainwindow)
#include "tst_mainwindow.moc"
