/*
 * Drives the card holder list's delete action end to end, once for a card that holds a balance and
 * once for cards with and without one under a role that may not write a balance off. Each test
 * builds a ShellFixture, registers the card holder screens, seeds the shop through openShop, logs
 * a desk user in, opens the list from the navigation bar and triggers the "cmddelete" action.
 * Yes/No answers and typed reasons are queued on the fixture's dialogs before the trigger. The
 * screen takes them in the order it asks: first the confirmation, then one text for each reason
 * prompt.
 */
#include "CardHolderScreens.h"
#include "CardLookup.h"
#include "CardRepository.h"
#include "MDIForm1.h"
#include "ScreenTestHelpers.h"
#include "ShellFixture.h"
#include "Sql.h"
#include "TillService.h"
#include "TillTestData.h"
#include "TransKind.h"
#include "frmClientesLista.h"

#include <QAction>
#include <QTableView>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Marker in the reasons column for a reason prompt that the user cancels; the test turns it into
// an empty optional before queueing it, so it never reaches the screen as text.
const QString kCancel = QStringLiteral("<cancelar>");

// Ana's card 7001 loaded with 500.00 at a till giving 10 % points, and Beto's
// 7002 without a balance, on the file engine of a shop's PC.
void openShop(ShellFixture& shell)
{
    const SqlDialect& dialect = SqlDialect::of(Engine::Sqlite);
    // fromHundredths(1000) is the 10.00 points percentage, so loading 500.00 below earns 50.00
    // points, the 5000 hundredths that balancesText expects.
    setCompany(shell.main(), dialect, {.pointAddPer = Money::fromHundredths(1000)});
    addCard(shell.main(), dialect,
            {.serial = QStringLiteral("7001"),
             .firstName = QStringLiteral("Ana"),
             .lastName = QStringLiteral("López")});
    addCard(shell.main(), dialect,
            {.serial = QStringLiteral("7002"),
             .firstName = QStringLiteral("Beto"),
             .lastName = QStringLiteral("Cruz")});
    // Read after setCompany, so the lookup and the till use the 10 % rate just stored.
    const CompanyRules rules = CompanyRules::read(shell.main());
    const LookupResult ana =
        CardLookup(shell.main(), rules, TillKind::Wallet).findCard(QStringLiteral("7001"), {});
    // A failing QVERIFY returns from this helper only; the calling test records the failure and
    // goes on with its own steps.
    QVERIFY(ana.shown());
    QVERIFY(TillService({shell.main(), dialect}, rules, cashier(), QLocale(QStringLiteral("es_MX")))
                .load({ana.card, QStringLiteral("500"), QStringLiteral("R1")})
                .isStored());
}

// Logs in user id 2 with the given role; the first and last names come back as the approver stored
// on a write-off.
void becomeDeskUser(ShellFixture& shell, const QString& role)
{
    CurrentUserInfo user;
    user.LoginName = QStringLiteral("usuario");
    user.Role = role;
    user.UserId = 2;
    user.FirstName = QStringLiteral("Gerardo");
    user.LastName = QStringLiteral("Ibarra");
    shell.logIn(user);
}

// Linear search of the list's model by card serial, returning -1 when the serial is not shown; the
// tests use that to prove a deleted card left the list.
int rowOf(const frmClientesLista& list, const QString& serial)
{
    for (int row = 0; row < list.model().rowCount(); ++row)
        if (list.model().rowAt(row).CardSerial == serial)
            return row;
    return -1;
}

// First sentence of both balance messages: 50000 hundredths is the 500.00 loaded and 5000 the
// 50.00 points it earned at 10 %, both formatted through Money::format.
QString balancesText()
{
    return QStringLiteral("La tarjeta 7001 (Ana López) tiene Saldo Monedero %1 y Saldo Puntos %2.")
        .arg(Money::fromHundredths(50000).format(), Money::fromHundredths(5000).format());
}

} // namespace

// "Eliminar" on the card holder list, reached through the main window's
// navigation bar and toolbar, with the message boxes scripted.
class tst_cardwriteoff : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deletingACardWithABalance_data();
    void deletingACardWithABalance();
    void deletingACardWithoutABalance();
};

void tst_cardwriteoff::deletingACardWithABalance_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QStringList>("reasons"); // typed one after the other
    QTest::addColumn<QStringList>("after");   // the messages after the confirmation
    QTest::addColumn<bool>("deleted");
    // The two texts that may follow the confirmation: the rejection of a blank reason and the
    // success notice.
    const QString required = QStringLiteral("Escriba el motivo. Es un dato requerido.");
    const QString done = QStringLiteral("El registo fue eliminado con exito!");
    // The blank first reason is refused with the required message and asked for again; the second
    // is stored trimmed, as "Tarjeta rota".
    QTest::newRow("administrator writes it off")
        << "Admin" << true << QStringList{"", " Tarjeta rota "} << QStringList{required, done} << true;
    // A No on the confirmation asks for no reason, so no texts are queued and no message follows.
    QTest::newRow("administrator says no") << "Admin" << false << QStringList{} << QStringList{} << false;
    // Cancelling the reason prompt stops the delete with no further message.
    QTest::newRow("no reason given") << "Admin" << true << QStringList{kCancel} << QStringList{} << false;
}

void tst_cardwriteoff::deletingACardWithABalance()
{
    QFETCH(QString, role);
    QFETCH(bool, confirm);
    QFETCH(QStringList, reasons);
    QFETCH(QStringList, after);
    QFETCH(bool, deleted);
    ShellFixture shell;
    registerCardHolderScreens(shell.registry());
    openShop(shell);
    becomeDeskUser(shell, role);
    MDIForm1 window(shell.context(), shell.registry(), {});
    window.show();
    window.vbalExplorerBarCtl1_ItemClick(QStringLiteral("ALTACLIENTE"));
    // Lets queued events run before childScreens is read, so the list opened by the bar item is
    // counted.
    QCoreApplication::processEvents();
    // value(0) yields null when no screen is open, and qobject_cast passes null through, so the
    // QVERIFY below catches both a missing screen and one of the wrong class.
    auto* list = qobject_cast<frmClientesLista*>(window.childScreens().value(0));
    QVERIFY(list);
    list->list()->selectRow(rowOf(*list, QStringLiteral("7001")));
    shell.dialogs().answers << (confirm ? DialogAnswer::Yes : DialogAnswer::No);
    for (const QString& reason : reasons)
        shell.dialogs().texts << (reason == kCancel ? std::nullopt : std::optional<QString>(reason));
    // Taken before the action, so a write-off can be checked as exactly one new transaction row.
    const qint64 rows = transCount(shell.main());

    window.findChild<QAction*>(QStringLiteral("cmddelete"))->trigger();

    const auto& messages = shell.dialogs().messages;
    QVERIFY(!messages.isEmpty());
    QCOMPARE(messages.first().text,
             balancesText() +
                 QStringLiteral(
                     "\nSi la elimina, ese saldo y esos puntos se dan de baja y quedan registrados como "
                     "\"Baja de tarjeta\" con el motivo que escriba.\nEsta seguro que desea Eliminar "
                     "este Trajetahabiente?"));
    QCOMPARE(messages.first().icon, MessageIcon::Critical);
    QCOMPARE(messages.first().title, QStringLiteral("Confirmación"));
    QCOMPARE(messages.first().buttons, MessageButtons::YesNo);
    // Every message after the confirmation, in order; this is empty when the user says No or
    // cancels the reason.
    QCOMPARE(shell.dialogs().messageTexts().mid(1), after);
    // Every queued reason was consumed, so the screen asked exactly as many times as the row
    // scripted.
    QVERIFY(shell.dialogs().texts.isEmpty());

    const auto card =
        CardRepository(shell.main(), SqlDialect::of(Engine::Sqlite)).idOf(QStringLiteral("7001"));
    // idOf gives no id once the card is gone, so whether it is empty must match the expected
    // outcome.
    QCOMPARE(!card, deleted);
    if (!deleted) {
        QCOMPARE(transCount(shell.main()), rows);
        // A refused or cancelled delete leaves the list as it was, with 7001 still in the first
        // row.
        QCOMPARE(rowOf(*list, QStringLiteral("7001")), 0);
        return;
    }
    QCOMPARE(transCount(shell.main()), rows + 1);
    const qint64 last =
        scalar(shell.main(), QStringLiteral("SELECT MAX(TransID) FROM TransTab")).toLongLong();
    const QVariantMap row = transRow(shell.main(), last);
    QCOMPARE(row.value(QStringLiteral("transkind")).toInt(), int(TransKind::WriteOff));
    // Both balances are written off as the negatives of what the card held: -500.00 from the
    // wallet and -50.00 in points.
    QCOMPARE(Money::fromVariant(row.value(QStringLiteral("amount"))), Money::fromHundredths(-50000));
    QCOMPARE(Money::fromVariant(row.value(QStringLiteral("point"))), Money::fromHundredths(-5000));
    QCOMPARE(row.value(QStringLiteral("reason")).toString(), QStringLiteral("Tarjeta rota"));
    QCOMPARE(row.value(QStringLiteral("approver")).toString(), QStringLiteral("Gerardo Ibarra"));
    QCOMPARE(rowOf(*list, QStringLiteral("7001")), -1);
    // 7002 moves up to the first row, so the list was reloaded after the delete.
    QCOMPARE(rowOf(*list, QStringLiteral("7002")), 0);
}

void tst_cardwriteoff::deletingACardWithoutABalance()
{
    ShellFixture shell;
    registerCardHolderScreens(shell.registry());
    openShop(shell);
    // Every role that reaches the list deletes an empty card as before; the
    // "Company" role reaches it too, and may not write a balance off.
    becomeDeskUser(shell, QStringLiteral("Company"));
    MDIForm1 window(shell.context(), shell.registry(), {});
    window.show();
    window.vbalExplorerBarCtl1_ItemClick(QStringLiteral("ALTACLIENTE"));
    QCoreApplication::processEvents();
    auto* list = qobject_cast<frmClientesLista*>(window.childScreens().value(0));
    QVERIFY(list);
    QAction* remove = window.findChild<QAction*>(QStringLiteral("cmddelete"));
    const qint64 rows = transCount(shell.main());

    list->list()->selectRow(rowOf(*list, QStringLiteral("7001")));
    remove->trigger();
    // A role that may not write a balance off gets only a warning, with no confirmation and no
    // answer consumed, and the card stays.
    QCOMPARE(shell.dialogs().messageTexts(),
             QStringList{balancesText() + u'\n' +
                         QStringLiteral("La tarjeta tiene saldo. Solo un Administrador o un Gerente puede "
                                        "eliminarla, dando de baja su saldo con un motivo.")});
    QCOMPARE(shell.dialogs().messages.first().icon, MessageIcon::Warning);
    QVERIFY(CardRepository(shell.main(), SqlDialect::of(Engine::Sqlite)).idOf(QStringLiteral("7001")));

    // Clears the recorded messages so the next comparison covers only the second delete.
    shell.dialogs().clear();
    list->list()->selectRow(rowOf(*list, QStringLiteral("7002")));
    // Without a balance only the plain confirmation is asked, so a single Yes completes the
    // delete.
    shell.dialogs().answers << DialogAnswer::Yes;
    remove->trigger();
    QCOMPARE(shell.dialogs().messageTexts(),
             (QStringList{QStringLiteral("Esta seguro que desea Eliminar este Trajetahabiente?"),
                          QStringLiteral("El registo fue eliminado con exito!")}));
    QVERIFY(!CardRepository(shell.main(), SqlDialect::of(Engine::Sqlite)).idOf(QStringLiteral("7002")));
    // Deleting an empty card adds no transaction row.
    QCOMPARE(transCount(shell.main()), rows);
}

QTEST_MAIN(tst_cardwriteoff)
#include "tst_cardwriteoff.moc"
