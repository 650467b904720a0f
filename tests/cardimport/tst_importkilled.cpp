/*
 * Checks that an import killed part way through leaves only whole batches and can be picked up
 * again. The test starts this same executable as a child process with kChildFlag. The child
 * imports 20000 rows and prints the running count after each committed batch. The parent kills the
 * child after three lines and checks that the stored cards are a multiple of kBatchSize, each with
 * its CardImport note and matching rows. It then imports the same file in-process and checks that
 * the rest come in with no transaction row doubled.
 */
#include "ImportRunner.h"
#include "ImportTestFiles.h"
#include "SecretStore.h"
#include "Seed.h"
#include "Sql.h"
#include "TestDatabases.h"

#include <QCoreApplication>
#include <QTest>
#include <cstdio>

using namespace kavuro;
using namespace kavuro::test;

namespace {

const QString kChildFlag = QStringLiteral("--import-child");
constexpr int kRows = 20000;

// The child: imports the file through the same run as the screen, printing
// a line after every batch it committed, until it is killed.
int runChild(const QStringList& arguments)
{
    // Expects the engine name, the database name or path, and the CSV path. Exit codes 2, 3 and 4
    // show which setup step failed.
    if (arguments.size() != 3)
        return 2;
    const QString engine = arguments[0];
    TempProgramFolder folder;
    SessionSecretStore secrets;
    Database database(folder.folder(), secrets);
    // For postgresql, a missing server setting leaves the database unopened, so the child exits
    // with 3.
    const auto server = PgServer::fromEnvironment();
    const bool opened = engine == QLatin1String("sqlite")
                            ? database.openMainFile(arguments[1])
                            : server && database.openMainServer(server->hostAndPort(), arguments[1], server->user,
                                                                server->password);
    if (!opened)
        return 3;
    const DataAccess data(database.MainConnection(), database.dialect());
    const SheetRead read = readSheet(arguments[2]);
    if (!read.table)
        return 4;
    const CardImportService service(data, cashierAs(QStringLiteral("Admin")));
    // The NIP is not asked for, since the generated lines carry none.
    const ImportRules rules{ColumnMapping::guess(read.table->header), read.table->decimalSeparator, false};
    const ImportCheckResult check = checkRows(*read.table, rules, service.knownCards());
    // The summary names clientes.csv, the same file name the parent's later run reports.
    CardImportRun run(data, cashierAs(QStringLiteral("Admin")), check.ready, {QStringLiteral("clientes.csv")});
    QObject::connect(&run, &CardImportRun::progress, [](int done, int, int) {
        // Flushed after every line so the parent reads each batch count as soon as it is printed,
        // rather than when the buffer fills.
        std::printf("%d\n", done);
        std::fflush(stdout);
    });
    // Ending the event loop when the run finishes lets exec return and the child exit on its own
    // if it is never killed.
    QObject::connect(&run, &CardImportRun::finished, qApp, &QCoreApplication::quit);
    run.start();
    return QCoreApplication::exec();
}

} // namespace

class tst_importkilled : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { addEngineRows(); }
    void killedPartWayThenContinued();
};

void tst_importkilled::killedPartWayThenContinued()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QTemporaryDir dir;
    QList<HolderLine> lines;
    for (int i = 0; i < kRows; ++i) {
        HolderLine line;
        // Six-digit zero-padded numbers, K000000 to K019999.
        line.number = QStringLiteral("K%1").arg(i, 6, 10, QChar(u'0'));
        // For i = 12345 this gives "345.45", which is the 34545 cents checked for K012345 at the
        // end.
        line.wallet = QStringLiteral("%1.%2").arg(i % 1000).arg(i % 100, 2, 10, QChar(u'0'));
        line.points = QString::number(i % 50);
        lines << line;
    }
    const QString path = dir.filePath(QStringLiteral("clientes.csv"));
    QVERIFY(writeBytes(path, csvText(kHolderHeader, cellsOf(lines), u',').toUtf8()));
    const QString where = fx.main().databaseName();
    const QString engineName = fx.dialect().engine() == Engine::Sqlite ? QStringLiteral("sqlite")
                                                                        : QStringLiteral("postgresql");

    QProcess child;
    // The child's errors show in the test log, while its standard output stays captured for
    // counting.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs this same executable; main sees the flag and calls runChild.
    child.start(QCoreApplication::applicationFilePath(), {kChildFlag, engineName, where, path});
    QVERIFY(child.waitForStarted());
    // Killed once a few batches are in, while it writes the next one.
    int reported = 0;
    // Each wait gives up after 60 seconds with no output, which leaves reported below 3 and fails
    // the check below.
    while (reported < 3 && child.waitForReadyRead(60000))
        while (child.canReadLine()) {
            child.readLine();
            ++reported;
        }
    QCOMPARE(reported, 3);
    child.kill();
    QVERIFY(child.waitForFinished());
    // A killed process reports CrashExit, which confirms it did not reach the end of the import.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    const int cut = scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM Card")).toInt();
    qInfo("%s: %d of %d cards stored when the import was killed", qPrintable(engineName), cut, kRows);
    // At least the three reported batches must be stored, but not the whole file.
    QVERIFY(cut >= 3 * CardImportService::kBatchSize);
    QVERIFY(cut < kRows);
    // Whole batches only: every card with its row and its note, nothing else.
    QCOMPARE(cut % CardImportService::kBatchSize, 0);
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM CardImport")).toInt(), cut);
    QCOMPARE(cardsOffTheirRows(fx.main()), 0);

    // Started again, it continues where it stopped.
    const ImportOutcome resumed = importFile({fx.main(), fx.dialect()}, cashierAs(QStringLiteral("Admin")), path);
    QVERIFY2(resumed.error.isEmpty(), qPrintable(resumed.error));
    // Every stored card is recognised as already imported, and only the rest is added.
    QCOMPARE(resumed.check.alreadyImported, cut);
    QCOMPARE(resumed.summary.added, kRows - cut);
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM Card")).toInt(), kRows);
    QCOMPARE(cardsOffTheirRows(fx.main()), 0);
    // Nothing doubled: one opening row per card that brought something.
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM TransTab")).toInt(),
             scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM Card WHERE AvailableAmount <> 0 OR "
                                              "LoyaltyPoint <> 0"))
                 .toInt());
    // No card has two transaction rows, which would mean a row was written in both runs.
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM (SELECT CardSerial FROM TransTab GROUP BY "
                                              "CardSerial HAVING COUNT(*) > 1) d"))
                 .toInt(),
             0);
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("K012345")).wallet, cents(34545));
}

int main(int argc, char** argv)
{
    // A custom main instead of the usual test macro, so the child flag can be checked before the
    // tests run.
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() > 1 && arguments.at(1) == kChildFlag)
        return runChild(arguments.mid(2));
    tst_importkilled test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_importkilled.moc"
