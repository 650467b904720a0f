/*
 * Checks TransactionRepository on each engine row that addEngineRows supplies. It covers how
 * insertTillRow stores a till row and how findForReceipt reads it back with its card and company.
 * It also covers how addToBalance refuses a debit larger than the balance, and how RecordCursor
 * hands rows out in batches. Each test builds a fresh engine fixture and one card, so rows and
 * balances start known. The data functions feed their rows through QFETCH.
 */
#include "Sql.h"
#include "TestDatabases.h"
#include "TillTestData.h"
#include "TransactionRepository.h"

#include <QTest>

// Registering these types lets them be QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(kavuro::TransactionRepository::Debit)
Q_DECLARE_METATYPE(kavuro::Card)

using namespace kavuro;
using namespace kavuro::test;

namespace {

// The three balances the tills add, in the order they are listed.
Card balances(Money sum, Money points, Money wallet)
{
    // Arguments run sum, points, wallet, while the designated initializers must follow Card's
    // field order, wallet first; swapping arguments at a call site mixes up balances.
    return Card{.AvailableAmount = wallet, .LoyaltyPoint = points, .SumAmount = sum};
}

// A till row for card 1001 with 1.25 points, 25.00 of purchases and cashier ID 7. Amount is left
// unset so the stored wallet column can be checked for Null.
TransTabRow tillRow(const QString& branch, const QString& receipt, const QString& cashier = u"Ana López"_qs)
{
    TransTabRow row;
    row.RetailerNum = branch;
    row.CardSerial = QStringLiteral("1001");
    row.Point = Money::fromHundredths(125);
    row.SumAmount = Money::fromHundredths(2500);
    row.PosReceiptNum = receipt;
    row.Cashier = cashier;
    row.CashierID = 7;
    return row;
}

} // namespace

// TransTab as the till writes it and the receipt and the records list read it, on both engines.
class tst_transactions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void tillRowAsStored_data();
    void tillRowAsStored();
    void debitBeyondBalanceChangesNothing_data();
    void debitBeyondBalanceChangesNothing();
    void listKeepsEachRowsTexts();
};

void tst_transactions::tillRowAsStored_data()
{
    QTest::addColumn<QString>("branch");
    QTest::addColumn<QString>("receipt");
    QTest::addColumn<bool>("approved");
    QTest::addColumn<bool>("wallet");

    QTest::newRow("approved wallet payment") << "Centro"
                                             << "R-7" << true << true;
    // Empty boxes are stored as empty texts, not Null; no approver leaves both columns Null.
    QTest::newRow("empty boxes, points") << ""
                                         << "" << false << false;
}

// Inserts one row and reads its raw columns by SQL to tell Null from empty text. It then reads the
// row through findForReceipt, and finally deletes the company to show the receipt lookup does not
// depend on it.
void tst_transactions::tillRowAsStored()
{
    QFETCH(QString, branch);
    QFETCH(QString, receipt);
    QFETCH(bool, approved);
    QFETCH(bool, wallet);
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {.serial = "1001", .wallet = Money::fromHundredths(7000)});
    TransactionRepository transactions(fx.main(), fx.dialect());
    TransTabRow row = tillRow(branch, receipt);
    if (wallet)
        row.Amount = Money::fromHundredths(-500);
    // With no approver, insertTillRow gets nullopt, and ApproverID and Approver must both stay
    // Null.
    const std::optional<Approver> approver =
        approved ? std::optional(Approver{3, QStringLiteral("Gerente Uno")}) : std::nullopt;

    const qint64 id = transactions.insertTillRow(row, approver);

    QSqlQuery stored =
        runSql(fx.main(),
               QStringLiteral("SELECT RetailerNum, PosReceiptNum, Amount, ApproverID, Approver "
                              "FROM TransTab WHERE TransID = :id"),
               {{QStringLiteral("id"), id}});
    QVERIFY(stored.next());
    // The Null checks come before the text comparisons because both Null and empty text convert to
    // an empty QString.
    QVERIFY(!stored.value(0).isNull());
    QCOMPARE(stored.value(0).toString(), branch);
    QVERIFY(!stored.value(1).isNull());
    QCOMPARE(stored.value(1).toString(), receipt);
    QCOMPARE(stored.value(2).isNull(), !wallet);
    QCOMPARE(stored.value(3).isNull(), !approved);
    QCOMPARE(stored.value(4).isNull(), !approved);
    if (approved) {
        QCOMPARE(stored.value(3).toInt(), 3);
        QCOMPARE(stored.value(4).toString(), QStringLiteral("Gerente Uno"));
    }

    const auto read = TransactionRepository::findForReceipt(fx.main(), id);
    QVERIFY(read);
    QCOMPARE(read->row.TransID, id);
    QCOMPARE(read->row.RetailerNum, branch);
    QCOMPARE(read->row.CardSerial, QStringLiteral("1001"));
    // FirstName and AvailableAmount (70.00) come from the card added above, since the row set
    // neither, so the read takes them from Card.
    QCOMPARE(read->row.FirstName, QStringLiteral("Lupita"));
    QCOMPARE(read->row.Point, std::optional(Money::fromHundredths(125)));
    QCOMPARE(read->row.AvailableAmount, std::optional(Money::fromHundredths(7000)));
    QCOMPARE(read->row.Cashier, QStringLiteral("Ana López"));
    QCOMPARE(read->row.CashierID, std::optional(7));
    QVERIFY(read->row.sDate.isValid());
    // The company row comes with it; without one the receipt's row is still found.
    QVERIFY(read->company);
    QCOMPARE(read->company->ID, 1);
    QCOMPARE(read->company->CompanyName, CompanyRepository(fx.main()).company()->CompanyName);
    runSql(fx.main(), QStringLiteral("DELETE FROM Company"));
    const auto alone = TransactionRepository::findForReceipt(fx.main(), id);
    QVERIFY(alone && !alone->company);
    QCOMPARE(alone->row.CardSerial, QStringLiteral("1001"));
    // An ID with no row yields an empty result rather than a blank row.
    QVERIFY(!TransactionRepository::findForReceipt(fx.main(), id + 1000));
}

// Each row debits one balance. tooMuch goes one hundredth past it (points 10.00 against -10.01)
// and must be refused. all takes exactly the balance and must leave the other two as seeded; after
// the points row: purchases 99.00, points 0.00, wallet 5.00.
void tst_transactions::debitBeyondBalanceChangesNothing_data()
{
    QTest::addColumn<TransactionRepository::Debit>("debit");
    QTest::addColumn<Card>("tooMuch");
    QTest::addColumn<Card>("all");
    QTest::addColumn<Card>("after"); // what spending it all leaves

    const Money none;
    const Money points = Money::fromHundredths(1000);
    const Money wallet = Money::fromHundredths(500);
    const Money purchases = Money::fromHundredths(9900);
    QTest::newRow("points") << TransactionRepository::Debit::Points
                            << balances(none, -points - Money::fromHundredths(1), none)
                            << balances(none, -points, none) << balances(purchases, none, wallet);
    QTest::newRow("wallet") << TransactionRepository::Debit::Wallet
                            << balances(none, none, -wallet - Money::fromHundredths(1))
                            << balances(none, none, -wallet) << balances(purchases, points, none);
}

void tst_transactions::debitBeyondBalanceChangesNothing()
{
    QFETCH(TransactionRepository::Debit, debit);
    QFETCH(Card, tooMuch);
    QFETCH(Card, all);
    QFETCH(Card, after);
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(),
            {.serial = "1001",
             .points = Money::fromHundredths(1000),
             .wallet = Money::fromHundredths(500),
             .purchases = Money::fromHundredths(9900)});
    TransactionRepository transactions(fx.main(), fx.dialect());
    // Compares the three balances; an empty optional never counts as equal.
    const auto same = [](const std::optional<Card>& a, const Card& b) {
        return a && a->SumAmount == b.SumAmount && a->LoyaltyPoint == b.LoyaltyPoint &&
               a->AvailableAmount == b.AvailableAmount;
    };
    const Card before =
        balances(Money::fromHundredths(9900), Money::fromHundredths(1000), Money::fromHundredths(500));

    const auto rule = TransactionRepository::CardRule::Active;
    // An unknown card and a card whose usable flag is false both give nullopt here.
    const auto locked = [&](const QString& serial) -> std::optional<Card> {
        const auto card = transactions.lockBalance(serial, rule);
        return card && card->usable ? std::optional(card->card) : std::nullopt;
    };

    // A refused debit must change nothing: reading the card afterwards still gives the seeded
    // balances.
    QVERIFY(!transactions.addToBalance(QStringLiteral("1001"), tooMuch, debit, rule));
    QVERIFY(same(locked(QStringLiteral("1001")), before));
    // addToBalance returns the new balances, which must match the card as stored.
    QVERIFY(same(transactions.addToBalance(QStringLiteral("1001"), all, debit, rule), after));
    QVERIFY(same(locked(QStringLiteral("1001")), after));
    // An unknown serial is neither locked nor updated, even with no debit asked.
    QVERIFY(!transactions.lockBalance(QStringLiteral("9999"), rule));
    QVERIFY(!transactions.addToBalance(QStringLiteral("9999"), all, TransactionRepository::Debit::None, rule));
}

// Branches and cashiers that repeat and change from row to row come back row by row.
void tst_transactions::listKeepsEachRowsTexts()
{
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {.serial = "1001"});
    TransactionRepository transactions(fx.main(), fx.dialect());
    const QList<QStringList> written{{"Centro", "Ana López"},
                                     {"Centro", "Beto Ruiz"},
                                     {"Norte", "Beto Ruiz"},
                                     {"Centro", "Ana López"},
                                     {"", "Ana López"}};
    // The last row has an empty branch, so an empty text must also come back as written.
    for (const QStringList& texts : written)
        transactions.insertTillRow(tillRow(texts[0], QStringLiteral("R"), texts[1]), std::nullopt);

    // The day's period relies on the rows just inserted being dated today.
    RecordCursor cursor(fx.main(), fx.dialect(), RecordPeriod::day(QDate::currentDate()));
    QList<QStringList> read;
    // fetch(2) over five rows gives batches of two, two and one, so repeats and changes fall
    // across batch edges; the order read must equal the order written.
    while (!cursor.atEnd())
        for (const TransTabRow& row : cursor.fetch(2))
            read << QStringList{row.RetailerNum, row.Cashier};
    QCOMPARE(read, written);
}

QTEST_GUILESS_MAIN(tst_transactions)
#include "tst_transactions.moc"
