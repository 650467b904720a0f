/*
 * Starts four copies of this executable as till workers on twenty shared cards and then checks the
 * database against their logs. main sends a process started with --till-worker to runTillWorker;
 * otherwise it runs the test, which seeds the company and cards, launches the workers and waits
 * for them. It reads back every log line and checks that each stored operation's TransTab row
 * matches it. It also checks that each card's balances equal its start plus its rows, and reports
 * how long operations took.
 */
#include "Sql.h"
#include "TestDatabases.h"
#include "TillTestData.h"
#include "TillWorker.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <algorithm>

using namespace kavuro;
using namespace kavuro::test;

namespace {

constexpr int kTills = 4;
constexpr int kOperations = 500;
// Must match the twenty serials the worker draws from, C00 to C19.
constexpr int kCards = 20;
const QString kWorkerFlag = QStringLiteral("--till-worker");

struct Start
{
    qint64 points;
    qint64 wallet;
    qint64 purchases;
};

Start startOf(int card)
{
    return {2000 + card * 100, 5000 + card * 250, 10000};
}

QString serialOf(int card)
{
    // Zero-padded to two digits like the worker's serials, so card 7 is C07.
    return QStringLiteral("C%1").arg(card, 2, 10, QLatin1Char('0'));
}

// A missing log yields no operations, and the count check that follows then fails.
QList<WorkerOperation> readLog(const QString& path)
{
    QList<WorkerOperation> operations;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return operations;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines)
        operations << WorkerOperation::fromLine(line);
    return operations;
}

void reportWaits(const char* engine, QList<qint64> micros)
{
    std::sort(micros.begin(), micros.end());
    if (micros.isEmpty())
        return;
    const auto at = [&](double q) {
        // The index is the quantile times the count, clamped to the last element; with 2000 times,
        // p99 reads index 1980.
        return micros.at(std::min<qsizetype>(micros.size() - 1, qsizetype(q * micros.size())));
    };
    qInfo("%s, %d tills x %d operations: operation time median %.2f ms, p99 %.2f ms, worst %.2f ms", engine,
          kTills, kOperations, at(0.5) / 1000.0, at(0.99) / 1000.0, micros.last() / 1000.0);
}

} // namespace

// Four till processes work on the same twenty cards at once. Afterwards
// every card's balances must be its start plus its TransTab rows, no balance
// may be negative, and every receipt number must name its own operation's row.
class tst_concurrency : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void fourTillsOnTwentyCards();
};

void tst_concurrency::fourTillsOnTwentyCards()
{
    KAVURO_ENGINE_FIXTURE(fx);
    setCompany(fx.main(), fx.dialect(), {});
    for (int card = 0; card < kCards; ++card) {
        const Start s = startOf(card);
        addCard(fx.main(), fx.dialect(),
                {.serial = serialOf(card),
                 .points = Money::fromHundredths(s.points),
                 .wallet = Money::fromHundredths(s.wallet),
                 .purchases = Money::fromHundredths(s.purchases)});
    }
    // The worker opens an SQLite file only for the word sqlite.
    const QString engineWord =
        fx.dialect().engine() == Engine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");

    QList<QProcess*> tills;
    for (int worker = 0; worker < kTills; ++worker) {
        auto* till = new QProcess(this);
        till->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The seed 1000 plus the worker number gives each worker a different, repeatable sequence.
        till->start(QCoreApplication::applicationFilePath(),
                    QStringList{kWorkerFlag, engineWord, fx.main().databaseName(), QString::number(worker),
                                QString::number(kOperations), QString::number(1000 + worker),
                                fx.folder().file(QStringLiteral("till%1.log").arg(worker))});
        tills << till;
    }
    for (QProcess* till : tills) {
        // Each worker gets up to five minutes.
        QVERIFY(till->waitForFinished(300000));
        QCOMPARE(till->exitStatus(), QProcess::NormalExit);
        QCOMPARE(till->exitCode(), 0);
    }

    QList<WorkerOperation> operations;
    for (int worker = 0; worker < kTills; ++worker)
        operations << readLog(fx.folder().file(QStringLiteral("till%1.log").arg(worker)));
    // One line per operation: 2000 in all.
    QCOMPARE(operations.size(), kTills * kOperations);

    QSet<qint64> receiptNumbers;
    QList<qint64> micros;
    int stored = 0;
    for (const WorkerOperation& op : std::as_const(operations)) {
        QVERIFY2(!op.kind.endsWith(QLatin1String("-failed")), "a till operation failed in the database");
        micros << op.micros;
        if (op.status != QLatin1String("S"))
            continue;
        ++stored;
        QVERIFY2(!receiptNumbers.contains(op.transId), "two operations share a receipt number");
        receiptNumbers.insert(op.transId);
        QVERIFY(op.receiptNamesCard);
        const QVariantMap row = transRow(fx.main(), op.transId);
        QCOMPARE(row.value("cardserial").toString(), op.serial);
        // Expects the worker's first name Caja<n> followed by General.
        QCOMPARE(row.value("cashier").toString(), QStringLiteral("Caja%1 General").arg(op.worker));
        QCOMPARE(Money::fromVariant(row.value("point")).hundredths(), op.point);
        QCOMPARE(Money::fromVariant(row.value("sumamount")).hundredths(), op.sum);
        QCOMPARE(!row.value("amount").isNull(), op.hasAmount);
        if (op.hasAmount)
            QCOMPARE(Money::fromVariant(row.value("amount")).hundredths(), op.amount);
    }
    // Rows equal stored reports, so no stored operation went unreported and no reported one is
    // missing.
    QCOMPARE(transCount(fx.main()), qint64(stored));
    // More than 1000 of the 2000 operations must be stored.
    QVERIFY2(stored > kTills * kOperations / 2, "most operations should be stored");

    for (int card = 0; card < kCards; ++card) {
        Start expected = startOf(card);
        QSqlQuery rows = runSql(
            fx.main(), QStringLiteral("SELECT Point, SumAmount, Amount FROM TransTab WHERE CardSerial = :s"),
            {{QStringLiteral("s"), serialOf(card)}});
        while (rows.next()) {
            expected.points += Money::fromVariant(rows.value(0)).hundredths();
            // A row without Amount adds its SumAmount to purchases. A row with Amount adds it to
            // the wallet, and only a positive Amount adds to purchases: an Amount of -800 lowers
            // the wallet by 8.00 and leaves purchases as they were.
            if (rows.value(2).isNull()) {
                expected.purchases += Money::fromVariant(rows.value(1)).hundredths();
            } else {
                const qint64 amount = Money::fromVariant(rows.value(2)).hundredths();
                expected.wallet += amount;
                expected.purchases += std::max<qint64>(amount, 0);
            }
        }
        const CardBalances actual = balancesOf(fx.main(), serialOf(card));
        QCOMPARE(actual.points.hundredths(), expected.points);
        QCOMPARE(actual.wallet.hundredths(), expected.wallet);
        QCOMPARE(actual.purchases.hundredths(), expected.purchases);
        QVERIFY(!actual.points.isNegative());
        QVERIFY(!actual.wallet.isNegative());
    }
    reportWaits(qPrintable(engineWord), micros);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // mid(2) drops the program path and the flag, leaving the worker's six arguments.
    if (arguments.size() > 1 && arguments.at(1) == kWorkerFlag)
        return runTillWorker(arguments.mid(2));
    tst_concurrency test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_concurrency.moc"
