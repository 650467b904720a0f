/*
 * Drives the operation dialogs and the till's approval step through the real screens. A timer
 * fills each modal dialog, and the message boxes are read back from the fixture's scripted dialog
 * log. whenModal queues fillers that run once a modal dialog is active, so a test arms it before
 * the call that opens the dialog and blocks. Office sets up a shell with a real log-in and the
 * users screen, so a user's role and limits come from what was typed. Desk is a lighter fixture
 * with a manager already logged in. Balances and TransTab row counts are then checked against the
 * typed amounts.
 */
#include "Database.h"
#include "CurrentUser.h"
#include "Database.h"
#include "MDIForm1.h"
#include "MasterDataScreens.h"
#include "OperationDialogs.h"
#include "PasswordHash.h"
#include "ScreenFixture.h"
#include "ScreenTestHelpers.h"
#include "ShellFixture.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillScreens.h"
#include "TillTestData.h"
#include "TransKind.h"
#include "frmUsuariosAlta.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace kavuro;
using namespace kavuro::test;

namespace {

using Filler = std::function<void(QDialog*)>;

// Fills the dialogs that open next, one filler each, then presses a button.
void whenModal(QList<Filler> fillers)
{
    // An empty list schedules nothing, which ends the chain.
    if (fillers.isEmpty())
        return;
    // The lambda owns its copy of the list; takeFirst changes only that copy.
    QTimer::singleShot(20, [fillers]() mutable {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // No modal dialog yet: it tries again 20 ms later with the same list, and keeps trying
            // until one shows.
            whenModal(fillers); // not shown yet
            return;
        }
        const Filler fill = fillers.takeFirst();
        // The rest is scheduled before fill runs. The button click can open the next modal and
        // block in its event loop, and a timer queued after the click would never run. A dialog
        // left open after a rejected input is found again by the next filler.
        whenModal(fillers);
        fill(dialog);
    });
}

Filler fill(QMap<QString, QString> boxes, const char* button = "cmdAceptar")
{
    return [boxes, button](QDialog* dialog) {
        for (auto b = boxes.cbegin(); b != boxes.cend(); ++b) {
            auto* box = dialog->findChild<QLineEdit*>(b.key());
            // A missing box ends the filler here, before any button is pressed.
            QVERIFY2(box, qPrintable(b.key()));
            box->setText(b.value());
        }
        // Presses cmdAceptar unless another button name is given.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    };
}

Filler cancel()
{
    // Presses cmdCancelar without typing anything.
    return fill({}, "cmdCancelar");
}

// Shown both for a wrong password and for the right password of a user who may not approve.
const QString kWrongApprover =
    QStringLiteral("Usuario o contraseña incorrectos, o el usuario no es Administrador ni Gerente.");

// A shop's office on a file database: the administrator's password is
// "clave", one branch, one card with 100.00 in the wallet, 10 % points, and
// the screens of the users and of the tills in the main window.
struct Office
{
    Office()
    {
        // Registering the screens lets the main window open the users screen and the tills by
        // explorer item.
        registerMasterDataScreens(shell.registry());
        registerTillScreens(shell.registry());
        // 1000 hundredths gives 10 % points.
        setCompany(shell.main(), shell.database().dialect(), {.pointAddPer = Money::fromHundredths(1000)});
        // The card starts at 100.00, so the till test's 500 load ends at 600.00.
        addCard(shell.main(), shell.database().dialect(), {.wallet = Money::fromHundredths(10000)});
        addBranch(shell.main(), QStringLiteral("Centro"));
    }

    // Fills the user of the run as the log-in screen does.
    void logIn(const QString& name, const QString& password)
    {
        // This goes through the stored password check, so a wrong password fails here. A failed
        // QVERIFY returns only from logIn, and callers must check currentTestFailed.
        const auto user = authenticateUser(shell.main(), name, password);
        QVERIFY(user);
        shell.logIn(*user);
    }

    // The administrator adds a user (password "caja1") on "Alta Usuarios",
    // typing the limits into the boxes.
    void addUser(const QString& name, const QString& role, const QString& maxValue, const QString& maxPoints)
    {
        logIn(QStringLiteral("admin"), QStringLiteral("clave"));
        MDIForm1 window(shell.context(), shell.registry(), {});
        window.show();
        // "ALTAUSERS" opens the users screen, and cmdAdd starts a new user; the entry screen must
        // be the window's first child screen.
        window.vbalExplorerBarCtl1_ItemClick(QStringLiteral("ALTAUSERS"));
        window.findChild<QAction*>(QStringLiteral("cmdAdd"))->trigger();
        auto* entry = qobject_cast<frmUsuariosAlta*>(window.childScreens().value(0));
        QVERIFY(entry);
        const QMap<QString, QString> typed{{"txtUser", name},         {"txtPassword", "caja1"},
                                           {"txtPassword2", "caja1"}, {"txtName", name},
                                           {"txtLastName", "Prueba"}, {"txtCajaNum", "1"},
                                           {"txtMaxValue", maxValue}, {"txtMaxPoint", maxPoints}};
        for (auto t = typed.cbegin(); t != typed.cend(); ++t)
            typeInto(box(entry, t.key()), t.value());
        // role is the text shown in cboType, such as "Cajero" or "Gerente"; index 0 picks the only
        // branch, Centro.
        child<QComboBox>(entry, QStringLiteral("cboType"))->setCurrentText(role);
        child<QComboBox>(entry, QStringLiteral("cboSucursal"))->setCurrentIndex(0);
        // The answer is queued before the click, because the question is asked while the save
        // runs.
        shell.dialogs().answers.enqueue(DialogAnswer::No); // "Desea agregar un nuevo Registro?"
        QTest::mouseClick(child<QPushButton>(entry, QStringLiteral("cmdSave")), Qt::LeftButton);
        QCOMPARE(shell.dialogs().messageTexts().value(0), QStringLiteral("La Usuario se agrego con exito"));
        // Clearing leaves the till test with an empty message list.
        shell.dialogs().clear();
    }

    Money wallet() const { return balancesOf(shell.main(), QStringLiteral("1001")).wallet; }

    ShellFixture shell;
};

// A manager logged in on a file database with one card: 100.00 in the
// wallet, 120.00 points; the administrator's password is "secreto".
struct Desk : ScreenFixture
{
    // The card holds 100.00 in the wallet and 120.00 points, and the user is a manager, the role
    // the void and adjustment dialogs accept.
    Desk()
    {
        setCompany(main(), dialect(), {});
        addCard(main(), dialect(),
                {.points = Money::fromHundredths(12000), .wallet = Money::fromHundredths(10000)});
        setAdminPassword(main(), QStringLiteral("secreto"));
        logIn(cashierAs(QStringLiteral("Manager")));
    }
    Money wallet() const { return balancesOf(main(), QStringLiteral("1001")).wallet; }
};

} // namespace

// The operation dialogs and the till's approval, driven as a user would,
// with the message boxes scripted.
class tst_operationdialogs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tillAsksForApprover_data();
    void tillAsksForApprover();
    void voidDialog();
    void adjustmentDialog();
    void replacementDialog();
};

void tst_operationdialogs::tillAsksForApprover_data()
{
    QTest::addColumn<QString>("role"); // of the user at the till, as the users screen shows it
    QTest::addColumn<QList<Filler>>("approver");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("stored");
    const Filler admin = fill({{"txtUsuario", "admin"}, {"txtPassword", "clave"}});
    // Ana's own credentials, used in the cashier and manager cases.
    const Filler himself = fill({{"txtUsuario", "ana"}, {"txtPassword", "caja1"}});
    const QString notApproved = QStringLiteral("La operación no se autorizó. No se guardó nada.");
    QTest::newRow("approved") << "Cajero" << QList<Filler>{admin} << QStringList() << true;
    // One wrong password keeps the approval dialog open for the second filler, which succeeds
    // after one wrong-approver message.
    QTest::newRow("wrong, then right")
        << "Cajero" << QList<Filler>{fill({{"txtUsuario", "admin"}, {"txtPassword", "x"}}), admin}
        << QStringList{kWrongApprover} << true;
    // A cashier's credentials are refused as approver; cancelling then stores nothing.
    QTest::newRow("cashier cannot approve")
        << "Cajero" << QList<Filler>{himself, cancel()} << QStringList{kWrongApprover, notApproved} << false;
    // A manager's own credentials get ownApprovalRefused rather than kWrongApprover.
    QTest::newRow("manager cannot approve himself")
        << "Gerente" << QList<Filler>{himself, cancel()} << QStringList{ownApprovalRefused(), notApproved}
        << false;
    QTest::newRow("manager approved by another")
        << "Gerente" << QList<Filler>{himself, admin} << QStringList{ownApprovalRefused()} << true;
}

void tst_operationdialogs::tillAsksForApprover()
{
    QFETCH(QString, role);
    QFETCH(QList<Filler>, approver);
    QFETCH(QStringList, messages);
    QFETCH(bool, stored);
    Office office;
    // The administrator gives Ana a limit of 500 on "Alta Usuarios".
    office.addUser(QStringLiteral("ana"), role, QStringLiteral("500"), QStringLiteral("100"));
    // QVERIFY failures inside addUser return only from addUser, so the test stops here rather than
    // going on without the user.
    QVERIFY(!QTest::currentTestFailed());

    // Ana logs in and loads at the wallet till of the main window.
    office.logIn(QStringLiteral("ana"), QStringLiteral("caja1"));
    MDIForm1 window(office.shell.context(), office.shell.registry(), {});
    window.show();
    window.vbalExplorerBarCtl1_ItemClick(QStringLiteral("DEBITO"));
    QWidget* till = visibleWindow(QStringLiteral("frmMonedero"));
    QVERIFY(till);
    showActive(till);
    // Return in txtCodigo reads the card, after which the till accepts an amount.
    type(till, QStringLiteral("txtCodigo"), QStringLiteral("1001"), Qt::Key_Return);
    office.shell.dialogs().clear(); // what the till said on opening (no printer in this database)
    // Up to her limit alone.
    type(till, QStringLiteral("txtAdd"), QStringLiteral("500"), Qt::Key_Return);
    QVERIFY2(office.shell.dialogs().messages.isEmpty(),
             qPrintable(office.shell.dialogs().messageTexts().join(u" / ")));
    QCOMPARE(office.wallet(), Money::fromHundredths(60000));
    // Above it, only with another user's approval (the till waits for the card again).
    type(till, QStringLiteral("txtCodigo"), QStringLiteral("1001"), Qt::Key_Return);
    // Armed before typing, because Return on 600 opens the approval dialog and blocks until it
    // closes.
    whenModal(approver);
    type(till, QStringLiteral("txtAdd"), QStringLiteral("600"), Qt::Key_Return);
    QCOMPARE(office.shell.dialogs().messageTexts(), messages);
    // Approved: 600.00 + 600.00 = 1200.00 with a second row; refused: the balance and the single
    // row stay.
    QCOMPARE(office.wallet(), Money::fromHundredths(stored ? 120000 : 60000));
    QCOMPARE(transCount(office.shell.main()), stored ? 2 : 1);
    if (stored)
        QCOMPARE(
            scalar(office.shell.main(), QStringLiteral("SELECT Approver FROM TransTab WHERE Amount > 500"))
                .toString(),
            QStringLiteral("Administrador"));
}

void tst_operationdialogs::voidDialog()
{
    Desk desk;
    // The +25.00 adjustment raises the wallet to 125.00; it is the operation voided below.
    const OperationOutcome adjusted =
        OperationsService({desk.main(), desk.dialect()}, desk.session().user)
            .adjust(QStringLiteral("1001"), Money::fromHundredths(2500), {}, QStringLiteral("x"));
    // An empty reason keeps the dialog open; then the void is stored.
    whenModal({fill({}), fill({{"txtMotivo", "Error de captura"}})});
    const OfferOutcome first = offerVoid(desk.context(), adjusted.TransID);
    QVERIFY(first.stored());
    // Voiding the 25.00 adjustment brings the wallet back to 100.00.
    QCOMPARE(desk.wallet(), Money::fromHundredths(10000));
    QCOMPARE(desk.dialogs().messageTexts(),
             (QStringList{"Escriba el motivo. Es un dato requerido.",
                          QStringLiteral("Operación anulada. Folio %1.").arg(first.result.TransID)}));
    desk.dialogs().messages.clear();
    whenModal({fill({{"txtMotivo", "otra vez"}})});
    // A second void of the same operation is refused, naming the operation already voided.
    QCOMPARE(offerVoid(desk.context(), adjusted.TransID).status, OfferOutcome::Status::Refused);
    QCOMPARE(desk.dialogs().messageTexts(),
             QStringList{QStringLiteral("La operación %1 ya fue anulada.").arg(adjusted.TransID)});
    // A cashier gets no dialog at all.
    desk.dialogs().messages.clear();
    // The same context now holds a cashier, who is refused before any dialog, so no filler is
    // armed.
    desk.logIn(cashierAs(QStringLiteral("Cashier")));
    QCOMPARE(offerVoid(desk.context(), adjusted.TransID).status, OfferOutcome::Status::Refused);
    QCOMPARE(desk.dialogs().messageTexts(),
             QStringList{"Solo un Administrador o un Gerente puede hacer esta operación."});
}

void tst_operationdialogs::adjustmentDialog()
{
    Desk desk;
    // "abc" is rejected and the dialog stays open for the second filler: -10.50 in the wallet and
    // +5 points.
    whenModal({fill({{"txtMonedero", "abc"}, {"txtMotivo", "x"}}),
               fill({{"txtMonedero", "-10.50"}, {"txtPuntos", "5"}, {"txtMotivo", "Cobro doble"}})});
    const OfferOutcome outcome = offerAdjustment(desk.context(), QStringLiteral("1001"));
    QVERIFY(outcome.stored());
    QCOMPARE(
        desk.dialogs().messageTexts().first(),
        QStringLiteral("Escriba una cantidad válida (con signo - para restar y dos decimales como máximo)."));
    const CardBalances after = balancesOf(desk.main(), QStringLiteral("1001"));
    // 100.00 - 10.50 = 89.50 in the wallet, and 120.00 + 5.00 = 125.00 points.
    QCOMPARE(after.wallet, Money::fromHundredths(8950));
    QCOMPARE(after.points, Money::fromHundredths(12500));
    whenModal({cancel()});
    QCOMPARE(offerAdjustment(desk.context(), QStringLiteral("1001")).status, OfferOutcome::Status::Cancelled);
    // The single row is the stored adjustment; the rejected input and the cancel added none.
    QCOMPARE(transCount(desk.main()), 1);
}

void tst_operationdialogs::replacementDialog()
{
    Desk desk;
    whenModal({fill({{"txtNueva", "1001"}, {"txtMotivo", "Robada"}})});
    // Replacing a card with its own number is refused.
    QCOMPARE(offerReplacement(desk.context(), QStringLiteral("1001")).status, OfferOutcome::Status::Refused);
    QCOMPARE(desk.dialogs().messageTexts(), QStringList{"La tarjeta nueva debe tener otro número."});
    whenModal({fill({{"txtNueva", "2002"}, {"txtMotivo", "Robada"}})});
    QVERIFY(offerReplacement(desk.context(), QStringLiteral("1001")).stored());
    // The whole 100.00 moves to 2002, and 1001's wallet is left empty.
    QCOMPARE(balancesOf(desk.main(), QStringLiteral("2002")).wallet, Money::fromHundredths(10000));
    QCOMPARE(desk.wallet(), Money());
}

// QTEST_MAIN is used here because the screens need a widget application.
QTEST_MAIN(tst_operationdialogs)
#include "tst_dialogs.moc"
