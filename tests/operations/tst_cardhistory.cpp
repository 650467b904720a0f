/*
 * Drives card replacement, deletion and voids through OperationsService and CardService against a
 * fixture database, then checks balances, stored TransTab rows and refusal messages. Each test
 * builds its fixture once per engine row, enrols cards and moves money with two tills set to 10 %
 * points. It then acts from the desk as a second user, so the approver and cashier columns can be
 * told apart from the till's cashier. After each scenario the stored card balances are compared
 * with the sums of each card's TransTab rows, so any balance move that writes no row shows up.
 */
#include "CardService.h"
#include "OperationsService.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillTestData.h"
#include "TransKind.h"
#include "VoidReceipt.h"

#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// A manager at the office desk: another user than the cashier who served the card.
CurrentUserInfo deskUser(const QString& role = QStringLiteral("Manager"))
{
    // Starts from the till's cashier and changes only the id, names, role and login. The write-off
    // row can then be checked for id 2 and "Gerardo Ibarra".
    CurrentUserInfo user = cashier();
    user.UserId = 2;
    user.FirstName = QStringLiteral("Gerardo");
    user.LastName = QStringLiteral("Ibarra");
    user.Role = role;
    user.LoginName = QStringLiteral("gerardo");
    return user;
}

// Each call builds a new service acting as the given user; the deletion test passes deskUser(role)
// to try each role.
OperationsService desk(EngineFixture& fx, const CurrentUserInfo& user = deskUser())
{
    return OperationsService({fx.main(), fx.dialect()}, user);
}

// What the rows stored for a card add up to.
CardBalances sumOfRows(const QSqlDatabase& db, const QString& serial)
{
    // COALESCE turns a card with no rows into zeros instead of NULL, so a card that never moved
    // compares equal to an empty balance.
    QSqlQuery query = runSql(db,
                             QStringLiteral("SELECT COALESCE(SUM(Point), 0), COALESCE(SUM(Amount), 0) "
                                            "FROM TransTab WHERE CardSerial = :s"),
                             {{QStringLiteral("s"), serial}});
    // An aggregate without GROUP BY always yields exactly one row, so next() lands on it.
    query.next();
    // The sums fill the first two fields in query order, Point then Amount; the third field stays
    // default and is not compared below.
    return {Money::fromVariant(query.value(0)), Money::fromVariant(query.value(1)), {}};
}

void verifyRowsMakeTheBalances(const QSqlDatabase& db, const QStringList& serials)
{
    for (const QString& serial : serials) {
        // The card's stored balance is read next to its row sum, so a move that changes one
        // without the other fails here, printing both pairs.
        const CardBalances card = balancesOf(db, serial);
        const CardBalances rows = sumOfRows(db, serial);
        QVERIFY2(
            card.wallet == rows.wallet && card.points == rows.points,
            qPrintable(QStringLiteral("%1: card %2/%3, rows %4/%5")
                           .arg(serial, card.wallet.format(QLocale::c()), card.points.format(QLocale::c()),
                                rows.wallet.format(QLocale::c()), rows.points.format(QLocale::c()))));
    }
}

qint64 stored(const TillResult& result)
{
    // qFatal aborts the whole run rather than one test, because these helpers return an id and
    // cannot use QVERIFY.
    if (!result.isStored())
        qFatal("till refused: %s", qPrintable(result.message.text));
    return result.stored.TransID;
}

// Tills at 10 % points, the day the till tests read their cards.
struct Tills
{
    // pointAddPer cents(1000) gives 10 % points: loading 500 adds 500.00 to the wallet
    // (cents(50000)) and 50.00 points (cents(5000)).
    explicit Tills(EngineFixture& fx)
        : wallet(fx, TillKind::Wallet, {.pointAddPer = cents(1000)}),
          points(fx, TillKind::Points, {.pointAddPer = cents(1000)})
    {
    }
    qint64 load(const QString& serial, const QString& amount)
    {
        // Returns the TransID of the stored load, which the tests later void.
        return stored(wallet.service.load({wallet.card(serial), amount, QStringLiteral("R")}));
    }
    qint64 redeem(const QString& serial, const QString& points_)
    {
        // Redeems the given points with a zero amount and returns the TransID of the redemption.
        return stored(points.service.redeem({points.card(serial), QStringLiteral("0"), points_, {}, {}}));
    }
    Till wallet;
    Till points;
};

qint64 cardId(EngineFixture& fx, const QString& serial)
{
    // Dereferences the optional id, so the card must exist; after a deletion idOf gives nothing,
    // as deletedNumberKeepsItsRows checks.
    return *CardRepository(fx.main(), fx.dialect()).idOf(serial);
}

// A minimal card for CardService::enrol; only the serial and first name vary between holders.
Card holder(const QString& serial, const QString& firstName)
{
    Card card;
    card.CardSerial = serial;
    card.FirstName = firstName;
    card.LastName = QStringLiteral("Soto");
    card.Email = QStringLiteral("x@example.org");
    card.Active = 0;
    card.ExpMode = 0;
    return card;
}

} // namespace

// What a replaced or deleted card leaves behind, on both engines: a void
// reaches the card that holds the balance, a deletion writes the balance
// off in rows, and a deleted card's number never gets a new holder.
class tst_cardhistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // addEngineRows adds the engine rows, so every test below runs once per engine.
    void initTestCase_data() { addEngineRows(); }
    void voidFollowsReplacements();
    void deletionWritesOffBalances_data();
    void deletionWritesOffBalances();
    void deletedNumberKeepsItsRows();
};

void tst_cardhistory::voidFollowsReplacements()
{
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {});
    Tills tills(fx);
    // 1001 gets 500.00 in the wallet and 50.00 points; redeeming 30 leaves 20.00 points.
    const qint64 loaded = tills.load(QStringLiteral("1001"), QStringLiteral("500"));
    const qint64 redeemed = tills.redeem(QStringLiteral("1001"), QStringLiteral("30"));
    QVERIFY(desk(fx)
                .replaceCard(QStringLiteral("1001"), QStringLiteral("2002"), QStringLiteral("Perdida"))
                .stored);
    // A correction on the lost card after its replacement is that card's own.
    const OperationOutcome late =
        desk(fx).adjust(QStringLiteral("1001"), cents(500), {}, QStringLiteral("Devolución en caja"));
    QVERIFY(late.stored);
    // A second replacement chains 1001 to 2002 to 3003.
    QVERIFY(desk(fx)
                .replaceCard(QStringLiteral("2002"), QStringLiteral("3003"), QStringLiteral("Robada"))
                .stored);
    // The 20.00 points left on 1001 reached 3003 through both replacements.
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("3003")).points, cents(2000));

    // The redemption made on 1001 goes back to 3003, through 2002.
    const OperationOutcome voided = desk(fx).voidOperation(redeemed, QStringLiteral("No la pidió"));
    QVERIFY2(voided.stored, qPrintable(voided.message));
    QCOMPARE(voided.cardSerial, QStringLiteral("3003"));
    // points is the balance after the void: the 20.00 held plus the 30.00 redeemed back gives
    // 50.00, which the receipt also prints.
    QCOMPARE(voided.points, cents(5000));
    QVERIFY2(voided.message.contains(QStringLiteral("1001")) &&
                 voided.message.contains(QStringLiteral("3003")),
             qPrintable(voided.message));
    // The void row is stored under the holder 3003, not under 1001 where the redemption happened.
    QCOMPARE(transRow(fx.main(), voided.TransID).value(QStringLiteral("cardserial")).toString(),
             QStringLiteral("3003"));
    const QStringList receipt = voidReceiptLines(VoidTicket::read(fx.main(), voided.TransID), kMexico);
    QVERIFY2(receipt.contains(QStringLiteral("Tarjeta: 3003")) &&
                 receipt.contains(QStringLiteral("Operacion de la tarjeta repuesta: 1001")) &&
                 receipt.contains(QStringLiteral("Saldo Puntos: 50.00")),
             qPrintable(receipt.join(u'|')));
    // Neither earlier card gets the points back.
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("1001")).points, Money());
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("2002")).points, Money());

    // The late correction stays on 1001, and says nothing of another card.
    const OperationOutcome lateVoided = desk(fx).voidOperation(late.TransID, QStringLiteral("Error"));
    QVERIFY2(lateVoided.stored, qPrintable(lateVoided.message));
    // With no card switch, cardSerial and message stay empty; they are filled when a void lands on
    // another card, as in the chained case above.
    QVERIFY(lateVoided.cardSerial.isEmpty());
    QVERIFY(lateVoided.message.isEmpty());
    // Voiding the +5.00 correction empties 1001's wallet again, so the replacement had left it at
    // zero before the correction.
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("1001")).wallet, Money());

    // The load, voided, leaves the holder's card empty.
    QVERIFY(desk(fx).voidOperation(loaded, QStringLiteral("Cobro doble")).stored);
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("3003")).wallet, Money());
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("3003")).points, Money());
    // All three cards, the emptied ones included, must still match their row sums, so each
    // replacement has to write rows for what it moved.
    verifyRowsMakeTheBalances(fx.main(),
                              {QStringLiteral("1001"), QStringLiteral("2002"), QStringLiteral("3003")});
}

void tst_cardhistory::deletionWritesOffBalances_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("withBalance");
    QTest::addColumn<bool>("tillMeanwhile"); // a till moves the balance after it was shown
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("refusal"); // empty: deleted
    // The padded " Tarjeta rota " checks that the stored reason is trimmed; the "no reason" row
    // shows that a reason of only spaces counts as none.
    QTest::newRow("manager writes off") << "Manager" << true << false << " Tarjeta rota "
                                        << "";
    QTest::newRow("administrator writes off") << "Admin" << true << false << "Se dio de baja"
                                              << "";
    QTest::newRow("cashier") << "Cashier" << true << false << "Tarjeta rota"
                             << "Solo un Administrador";
    QTest::newRow("company user") << "Company" << true << false << "Tarjeta rota"
                                  << "Solo un Administrador";
    QTest::newRow("no reason") << "Manager" << true << false << "  "
                               << "Escriba el motivo";
    // tillMeanwhile loads 1.00 after the balance was shown, so the shown amounts no longer match
    // and the deletion is refused. In "balance arrived" a cashier is refused the same way on a
    // card that was empty when shown.
    QTest::newRow("balance moved") << "Manager" << true << true << "Tarjeta rota"
                                   << "cambiaron";
    QTest::newRow("balance arrived") << "Cashier" << false << true << ""
                                     << "cambiaron";
    // A card with nothing on it is deleted by a cashier with no reason, and no row is written.
    QTest::newRow("no balance, any user") << "Cashier" << false << false << ""
                                          << "";
}

void tst_cardhistory::deletionWritesOffBalances()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QString, role);
    QFETCH(bool, withBalance);
    QFETCH(bool, tillMeanwhile);
    QFETCH(QString, reason);
    QFETCH(QString, refusal);
    addCard(fx.main(), fx.dialect(), {});
    addCard(fx.main(), fx.dialect(), {.serial = QStringLiteral("1002")});
    Tills tills(fx);
    // 1002 is loaded in every case, so rows always remain; after a write-off the table totals must
    // equal what 1002 holds.
    tills.load(QStringLiteral("1002"), QStringLiteral("100"));
    if (withBalance) {
        // The 500.00 load earns 50.00 points and 20 are redeemed. 1001 then shows 500.00 and
        // 30.00, which become the -50000 and -3000 of the write-off row.
        tills.load(QStringLiteral("1001"), QStringLiteral("500"));
        tills.redeem(QStringLiteral("1001"), QStringLiteral("20"));
    }
    // shown is what the desk saw and passes to deleteCard; before is the real balance after any
    // till move, used to prove that a refusal changed nothing.
    const CardBalances shown = balancesOf(fx.main(), QStringLiteral("1001"));
    if (tillMeanwhile)
        tills.load(QStringLiteral("1001"), QStringLiteral("1"));
    const CardBalances before = balancesOf(fx.main(), QStringLiteral("1001"));
    const qint64 rows = transCount(fx.main());
    const qint64 id = cardId(fx, QStringLiteral("1001"));

    const OperationOutcome outcome =
        desk(fx, deskUser(role)).deleteCard(id, shown.wallet, shown.points, reason);
    if (!refusal.isEmpty()) {
        QVERIFY(!outcome.stored);
        QVERIFY2(outcome.message.contains(refusal), qPrintable(outcome.message));
        QCOMPARE(balancesOf(fx.main(), QStringLiteral("1001")), before);
        QCOMPARE(transCount(fx.main()), rows);
        return;
    }
    QVERIFY2(outcome.stored, qPrintable(outcome.message));
    // findById finds nothing once the card is gone.
    QVERIFY(!CardRepository(fx.main(), fx.dialect()).findById(id));
    if (!withBalance) {
        // A card with a zero balance is deleted without a write-off row.
        QCOMPARE(transCount(fx.main()), rows);
        return;
    }
    const QVariantMap row = transRow(fx.main(), outcome.TransID);
    QCOMPARE(row.value(QStringLiteral("transkind")).toInt(), int(TransKind::WriteOff));
    QCOMPARE(row.value(QStringLiteral("cardserial")).toString(), QStringLiteral("1001"));
    QCOMPARE(Money::fromVariant(row.value(QStringLiteral("amount"))), cents(-50000));
    QCOMPARE(Money::fromVariant(row.value(QStringLiteral("point"))), cents(-3000));
    QCOMPARE(row.value(QStringLiteral("reason")).toString(), reason.trimmed());
    // Both approver and cashier take the desk user's id 2, not the till cashier's.
    QCOMPARE(row.value(QStringLiteral("approverid")).toInt(), 2);
    QCOMPARE(row.value(QStringLiteral("approver")).toString(), QStringLiteral("Gerardo Ibarra"));
    QCOMPARE(row.value(QStringLiteral("cashierid")).toInt(), 2);
    // The deleted card's rows add up to nothing, and all rows to what the cards hold.
    QCOMPARE(sumOfRows(fx.main(), QStringLiteral("1001")), (CardBalances{Money(), Money(), Money()}));
    // No COALESCE is needed here: 1002's load guarantees rows, so the sums are not NULL.
    QSqlQuery totals = runSql(fx.main(), QStringLiteral("SELECT SUM(Point), SUM(Amount) FROM TransTab"));
    QVERIFY(totals.next());
    const CardBalances remaining = balancesOf(fx.main(), QStringLiteral("1002"));
    QCOMPARE(Money::fromVariant(totals.value(0)), remaining.points);
    QCOMPARE(Money::fromVariant(totals.value(1)), remaining.wallet);
}

// Ana's card 7001 is deleted; its number cannot come back for Beto, and a
// void of Ana's load reaches no card.
void tst_cardhistory::deletedNumberKeepsItsRows()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const CardService cards({fx.main(), fx.dialect()});
    QVERIFY(cards.enrol(holder(QStringLiteral("7001"), QStringLiteral("Ana")), {}).saved());
    Tills tills(fx);
    // The load gives 500.00 and 50.00 points, matching the cents(50000) and cents(5000) passed as
    // shown balances, so the deletion succeeds.
    const qint64 anasLoad = tills.load(QStringLiteral("7001"), QStringLiteral("500"));
    QVERIFY(desk(fx)
                .deleteCard(cardId(fx, QStringLiteral("7001")), cents(50000), cents(5000),
                            QStringLiteral("Cliente se fue"))
                .stored);
    // 7001 now has two rows: the load and the write-off.
    const qint64 rows = transCount(fx.main());

    // The padded " 7001 " gets the same refusal naming "7001", so the number is trimmed before the
    // history check.
    for (const QString& typed : {QStringLiteral("7001"), QStringLiteral(" 7001 ")}) {
        const SaveOutcome beto = cards.enrol(holder(typed, QStringLiteral("Beto")), {});
        QCOMPARE(beto.status, SaveOutcome::Status::Refused);
        QCOMPARE(beto.message, CardService::historyMessage(QStringLiteral("7001")));
    }
    // The refused enrolments left no card under the deleted number.
    QVERIFY(!CardRepository(fx.main(), fx.dialect()).idOf(QStringLiteral("7001")));
    // Nor as the new number of a replacement.
    QVERIFY(cards.enrol(holder(QStringLiteral("7002"), QStringLiteral("Beto")), {}).saved());
    const OperationOutcome replaced =
        desk(fx).replaceCard(QStringLiteral("7002"), QStringLiteral("7001"), QStringLiteral("Perdida"));
    QVERIFY(!replaced.stored);
    QVERIFY2(replaced.message.contains(QStringLiteral("fue eliminada")), qPrintable(replaced.message));

    // 7002 gets 600.00 and one more row, so a void that wrongly reached it would change that
    // balance.
    tills.load(QStringLiteral("7002"), QStringLiteral("600"));
    const OperationOutcome voided = desk(fx).voidOperation(anasLoad, QStringLiteral("Error"));
    QVERIFY(!voided.stored);
    QCOMPARE(voided.message, QStringLiteral("Esta Tarjeta no cuenta con registros"));
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("7002")).wallet, cents(60000));
    // Exactly one row more than after the deletion, 7002's load, so the refused void wrote
    // nothing.
    QCOMPARE(transCount(fx.main()), rows + 1);
    // Ana's rows name nobody else.
    QCOMPARE(scalar(fx.main(),
                    QStringLiteral(
                        "SELECT COUNT(*) FROM vTransTab WHERE CardSerial = '7001' AND FirstName IS NULL"))
                 .toInt(),
             2);
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(tst_cardhistory)
#include "tst_cardhistory.moc"
