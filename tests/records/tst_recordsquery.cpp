/*
 * Checks the records query behind the list, once for each engine row. RecordCursor lists the
 * transactions of a period in chunks, and listAll drains it. The tests cover whole-day period
 * bounds and row order, rows whose card has been deleted, the text of each column, and chunked
 * reading that carries on while the same connection runs other statements. Rows are added with
 * store for fixed amounts, or with raw SQL where a column must be left to the database.
 */
#include "RecordsExport.h"
#include "TransactionRepository.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillTestData.h"

#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

struct Trans
{
    QDateTime when;
    QString serial = QStringLiteral("1001");
    QString receipt = QStringLiteral("R1");
};

// Each row gets a point of 0.62 and a sum of 12.50; the new TransID is returned so that rows can
// be identified later.
qint64 store(EngineFixture& fx, const Trans& t)
{
    return addTrans(fx.main(), fx.dialect(),
                    {.when = t.when,
                     .serial = t.serial,
                     .point = Money::fromHundredths(62),
                     .sum = Money::fromHundredths(1250),
                     .receipt = t.receipt});
}

// Drains the cursor 100 rows at a time until atEnd, keeping the order in which the rows are
// returned.
QList<TransTabRow> listAll(EngineFixture& fx, const RecordPeriod& period)
{
    RecordCursor cursor(fx.main(), fx.dialect(), period);
    QList<TransTabRow> rows;
    while (!cursor.atEnd())
        rows << cursor.fetch(100);
    return rows;
}

QList<qint64> idsOf(const QList<TransTabRow>& rows)
{
    QList<qint64> ids;
    for (const TransTabRow& row : rows)
        ids << row.TransID;
    return ids;
}

} // namespace

// The records list of a period, on both engines.
class tst_recordsquery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void periodBounds_data();
    void periodBounds();
    void deletedCardStillListed();
    void columnsAsShown();
    void chunksSurviveOtherStatements();
};

void tst_recordsquery::periodBounds_data()
{
    QTest::addColumn<int>("firstOffset"); // days from today
    QTest::addColumn<int>("lastOffset");
    QTest::addColumn<QStringList>("expected"); // receipts, in order

    // Both days are inclusive and whole, so rows one second outside the edges, at 23:59:59 the day
    // before and 00:00:00 the day after, are left out.
    QTest::newRow("today") << 0 << 0
                           << QStringList{"today 00:00:00", "default now", "a minute ago", "today 23:59:59"};
    QTest::newRow("yesterday to today")
        << -1 << 0 << QStringList{"yesterday 00:00:00", "yesterday 23:59:59", "today 00:00:00",
                                  "default now",        "a minute ago",       "today 23:59:59"};
    QTest::newRow("yesterday alone") << -1 << -1 << QStringList{"yesterday 00:00:00", "yesterday 23:59:59"};
    // A first day later than the last day yields no rows instead of a reversed range.
    QTest::newRow("first after last") << 0 << -1 << QStringList{};
}

void tst_recordsquery::periodBounds()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(int, firstOffset);
    QFETCH(int, lastOffset);
    QFETCH(QStringList, expected);
    addCard(fx.main(), fx.dialect(), {});

    const QDate today = QDate::currentDate();
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime aMinuteAgo = test::earlierToday(60);
    // This row and the tomorrow row at 801 sit one second outside a one-day period on either side.
    store(fx, {today.addDays(-2).startOfDay().addSecs(86399), "1001", "day before 23:59:59"});
    store(fx, {today.addDays(-1).startOfDay(), "1001", "yesterday 00:00:00"});
    store(fx, {today.addDays(-1).startOfDay().addSecs(86399), "1001", "yesterday 23:59:59"});
    store(fx, {today.startOfDay(), "1001", "today 00:00:00"});
    // Stored the way the tills store it: sDate left to the database.
    runSql(fx.main(), QStringLiteral("INSERT INTO TransTab (CardSerial, Point, SumAmount, PosReceiptNum) "
                                     "VALUES ('1001', 1, 1, 'default now')"));
    store(fx, {aMinuteAgo.addSecs(1), "1001", "a minute ago"});
    store(fx, {today.startOfDay().addSecs(86399), "1001", "today 23:59:59"});
    store(fx, {today.addDays(1).startOfDay(), "1001", "tomorrow 00:00:00"});

    QStringList receipts;
    for (const TransTabRow& row : listAll(fx, {today.addDays(firstOffset), today.addDays(lastOffset)}))
        receipts << row.PosReceiptNum;
    // "default now" and "a minute ago" may share a second; compare them as a set.
    if (receipts.size() == expected.size() && receipts.contains("default now")) {
        // Sorts the two entries starting at "default now" in both lists, so either order of those
        // two passes. It is only used when the sizes match and that receipt is present.
        const auto sortMiddle = [](QStringList& l) {
            const qsizetype at = l.indexOf("default now");
            std::sort(l.begin() + at, l.begin() + at + 2);
        };
        sortMiddle(receipts);
        sortMiddle(expected);
    }
    QCOMPARE(receipts, expected);
}

void tst_recordsquery::deletedCardStillListed()
{
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {.serial = "1001"});
    addCard(fx.main(), fx.dialect(), {.serial = "2002", .firstName = "Begoña", .lastName = "Muñoz"});
    const QDateTime now = QDateTime::currentDateTime();
    const qint64 gone = store(fx, {now, "1001", "of a deleted card"});
    const qint64 kept = store(fx, {now, "2002", "of a card"});
    // The card is deleted after its transaction was stored, so the transaction is left without a
    // card.
    runSql(fx.main(), QStringLiteral("DELETE FROM Card WHERE CardSerial = '1001'"));

    const QList<TransTabRow> rows = listAll(fx, RecordPeriod::day(QDate::currentDate()));
    // Both rows are still listed, in the order they were stored.
    QCOMPARE(idsOf(rows), (QList<qint64>{gone, kept}));
    // The missing card leaves the name empty, while the cashier still comes from the transaction
    // itself.
    QCOMPARE(rows[0].FirstName, QString());
    QCOMPARE(rows[0].Cashier, QStringLiteral("Ana López"));
    QCOMPARE(rows[1].FirstName, QStringLiteral("Begoña"));
    QCOMPARE(rows[1].LastName, QStringLiteral("Muñoz"));
}

void tst_recordsquery::columnsAsShown()
{
    KAVURO_ENGINE_FIXTURE(fx);
    // The surrounding spaces in the stored first name are expected to be trimmed in the listed
    // text.
    addCard(fx.main(), fx.dialect(), {.serial = "3003", .firstName = " José ", .lastName = "Peña"});
    const QDateTime when(QDate::currentDate(), QTime(9, 5, 7));
    runSql(
        fx.main(),
        QStringLiteral("INSERT INTO TransTab (sDate, RetailerNum, CardSerial, Point, SumAmount, Amount, "
                       "PosReceiptNum, Cashier, CashierID) VALUES (:when, 'Sucursal Norte', '3003', :point, "
                       ":sum, :amount, NULL, 'Ana López', 1)"),
        {{QStringLiteral("when"), fx.dialect().dateTimeValue(when)},
         {QStringLiteral("point"), fx.dialect().moneyValue(Money::fromHundredths(-1001))},
         {QStringLiteral("sum"), fx.dialect().moneyValue(Money::fromHundredths(-25050))},
         {QStringLiteral("amount"), fx.dialect().moneyValue(Money::fromHundredths(-25050))}});
    const qint64 id = scalar(fx.main(), QStringLiteral("SELECT MAX(TransID) FROM TransTab")).toLongLong();

    const QList<TransTabRow> rows = listAll(fx, RecordPeriod::day(when.date()));
    QCOMPARE(rows.size(), 1);
    QStringList shown;
    for (int column = 0; column < recordColumns::kCount; ++column)
        shown << recordColumns::text(rows[0], column);
    // -25050 hundredths is shown as "-250.5" without the trailing zero; the NULL receipt and the
    // empty trailing columns are shown as empty texts.
    QCOMPARE(shown, (QStringList{QString::number(id), "Sucursal Norte", "José", "Peña",
                                 when.date().toString("dd/MM/yyyy"), "-250.5", "-250.5", "-10.01", "",
                                 "Ana López", "", "3003", "", ""}));
    QCOMPARE(rows[0].Amount, std::optional(Money::fromHundredths(-25050)));
    RecordList listed;
    listed.append(rows[0]);
    // Column 7 is kept as a number, a double, for the export, not as text.
    QCOMPARE(std::get<double>(recordColumns::cell(listed, 0, 7)), -10.01);
    QCOMPARE(recordColumns::headers().size(), recordColumns::kCount);
}

// A list fetched in chunks while the same program keeps using its main
// connection (a till writing, another list) still yields every row once.
void tst_recordsquery::chunksSurviveOtherStatements()
{
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {});
    constexpr int kRows = 1234;
    // Within one day whatever the hour the test runs at (20 minutes back
    // from the clock would cross midnight early in the day).
    const QDateTime noon(QDate::currentDate(), QTime(12, 0));
    {
        // All the inserts share one transaction and are committed together before the cursor
        // opens.
        TransactionGuard transaction(fx.main(), fx.dialect());
        for (int i = 0; i < kRows; ++i)
            store(fx, {noon.addSecs(-i % 3000), "1001", QString::number(i)});
        transaction.commit();
    }
    RecordCursor cursor(fx.main(), fx.dialect(), RecordPeriod::day(noon.date()));
    QList<qint64> ids;
    QList<int> chunks;
    while (!cursor.atEnd()) {
        const QList<TransTabRow> chunk = cursor.fetch(500);
        chunks << chunk.size();
        ids << idsOf(chunk);
        // A read and a write on the main connection between fetches must not reset or skip the
        // cursor's position.
        runSql(fx.main(), QStringLiteral("SELECT COUNT(*) FROM TransTab"));
        runSql(fx.main(), QStringLiteral("UPDATE Card SET LastVisited = NULL"));
    }
    // 1234 rows come out as two full chunks of 500 and a last chunk of 234.
    QCOMPARE(chunks.mid(0, 3), (QList<int>{500, 500, 234}));
    QCOMPARE(ids.size(), kRows);
    // As many distinct ids as rows means no row was returned twice.
    QCOMPARE(QSet<qint64>(ids.cbegin(), ids.cend()).size(), kRows);
}

QTEST_GUILESS_MAIN(tst_recordsquery)
#include "tst_recordsquery.moc"
