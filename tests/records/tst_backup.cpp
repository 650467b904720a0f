/*
 * Checks a backup and restore service against a shared database, running each test once per engine
 * row from the fixture. One test starts this same executable again with a worker flag; `main`
 * sends that child to `runWorker`, which writes till operations while the parent takes an online
 * copy. The helpers in the anonymous namespace build five cards, make single wallet loads and take
 * snapshots. The tests then compare database state, file listings and result messages before and
 * after a backup or restore. Most tests skip on engines other than SQLite; only the pg_dump test
 * runs on the server engine.
 */
#include "BackupService.h"
#include "CardLookup.h"
#include "CompanyRules.h"
#include "Sql.h"
#include "SqliteCopy.h"
#include "TestDatabases.h"
#include "TillService.h"
#include "TillTestData.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QTest>
#include <QThread>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// `main` matches this exact argument to tell a worker child apart from a normal test run.
const QString kWorkerFlag = QStringLiteral("--backup-worker");
// Cards are numbered 0 to kCards-1, and serialOf turns each number into its serial.
constexpr int kCards = 5;

QString serialOf(int card)
{
    return QStringLiteral("B%1").arg(card);
}

// A till of another process: loads and awards on the cards, one operation after another.
int runWorker(const QString& path, int operations)
{
    // Every worker opens its own Database on the file path it was given, so its writes come from a
    // separate process and connection.
    TempProgramFolder folder;
    ScriptedDialogs dialogs;
    SessionSecretStore secrets;
    Database database(folder.folder(), secrets);
    if (!database.openMainFile(path))
        return 4;
    const QSqlDatabase db = database.MainConnection();
    const CompanyRules rules = CompanyRules::read(db);
    const CardLookup lookup(db, rules, TillKind::Points);
    const TillService service({db, database.dialect()}, rules, cashier(), kMexico);
    for (int i = 0; i < operations; ++i) {
        // Operations cycle through the cards: operation 7 uses serialOf(2), which is "B2".
        const LookupResult found = lookup.findCard(serialOf(i % kCards), {});
        if (!found.shown())
            return 5;
        // Each operation gets a different amount: i=0 gives 100 hundredths and i=3 gives 121.
        const QString amount = Money::fromHundredths(100 + i * 7).format(kMexico);
        const QString receipt = QStringLiteral("W%1").arg(i);
        // Odd operations load the wallet and even ones award points. The award's points come from
        // purchaseChanged on the same amount.
        const TillResult result =
            i % 2 ? service.load({*found.card, amount, receipt})
                  : service.award({*found.card, amount, service.purchaseChanged(amount).points, {}, receipt});
        if (!result.isStored())
            return 6;
    }
    return 0;
}

// Every card's balances equal the sum of its rows (all cards start at zero).
void checkBalancesMatchRows(const QSqlDatabase& db)
{
    // Rebuilds each card's expected balances from its TransTab rows, so a copy taken in the middle
    // of a transaction would fail the comparison.
    for (int card = 0; card < kCards; ++card) {
        CardBalances expected;
        QSqlQuery rows =
            runSql(db, QStringLiteral("SELECT Point, SumAmount, Amount FROM TransTab WHERE CardSerial = :s"),
                   {{QStringLiteral("s"), serialOf(card)}});
        while (rows.next()) {
            expected.points = expected.points + Money::fromVariant(rows.value(0));
            // A row with a null Amount counts its SumAmount as a purchase. Otherwise Amount goes
            // to the wallet, and only a positive amount counts as a purchase: -3.00 lowers the
            // wallet by 3.00 and adds 0 to purchases.
            if (rows.value(2).isNull()) {
                expected.purchases = expected.purchases + Money::fromVariant(rows.value(1));
            } else {
                const Money amount = Money::fromVariant(rows.value(2));
                expected.wallet = expected.wallet + amount;
                expected.purchases = expected.purchases + std::max(amount, Money());
            }
        }
        QCOMPARE(balancesOf(db, serialOf(card)), expected);
    }
}

// The state a restore must bring back.
struct Snapshot
{
    // Total number of TransTab rows, so any added or lost row changes the snapshot.
    qint64 rows = 0;
    // Balances of card 0 only, the card that loadOnce writes to.
    CardBalances card;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

Snapshot snapshotOf(const QSqlDatabase& db)
{
    return {transCount(db), balancesOf(db, serialOf(0))};
}

// QTest calls this overload to print a Snapshot when QCOMPARE fails. It must return a heap string
// from qstrdup because QTest frees it with delete[].
char* toString(const Snapshot& s)
{
    return qstrdup(QStringLiteral("rows %1, points %2, wallet %3")
                       .arg(s.rows)
                       .arg(s.card.points.hundredths())
                       .arg(s.card.wallet.hundredths())
                       .toUtf8()
                       .constData());
}

void prepareCards(EngineFixture& fx)
{
    // The company settings go in before the cards, because every later lookup reads CompanyRules
    // from them.
    setCompany(fx.main(), fx.dialect(), {});
    for (int card = 0; card < kCards; ++card)
        addCard(fx.main(), fx.dialect(), {.serial = serialOf(card)});
}

// Loads the given amount onto card 0's wallet with receipt "T1". If the card is not shown, it
// returns a default-constructed result.
TillResult loadOnce(const QSqlDatabase& db, const SqlDialect& dialect, const QString& amount)
{
    const CompanyRules rules = CompanyRules::read(db);
    const LookupResult found = CardLookup(db, rules, TillKind::Wallet).findCard(serialOf(0), {});
    if (!found.shown())
        return {};
    // Each call reads the rules and builds a new lookup and service, so a connection held from
    // before a restore can be reused here.
    return TillService({db, dialect}, rules, cashier(), kMexico)
        .load({*found.card, amount, QStringLiteral("T1")});
}

QStringList safetyCopies(const QString& folder)
{
    // Safety copies are found by their name prefix in the main file's folder.
    return QDir(folder).entryList({QStringLiteral("Kavuro-antes-de-restaurar-*")}, QDir::Files);
}

} // namespace

class tst_backup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test runs once per engine row that addEngineRows adds.
    void initTestCase_data() { addEngineRows(); }
    void backupWhileAnotherTillWrites();
    void restoreWhileAnotherConnectionIsOpen();
    void restoreAsksFirst();
    void backupRefusesOurOwnFiles_data();
    void backupRefusesOurOwnFiles();
    void restoreRefusesWhatIsNotOurs_data();
    void restoreRefusesWhatIsNotOurs();
    void serverBackupWithPgDump();
};

void tst_backup::backupWhileAnotherTillWrites()
{
    KAVURO_ENGINE_FIXTURE(fx);
    if (fx.dialect().engine() != Engine::Sqlite)
        QSKIP("the file engine's online copy");
    prepareCards(fx);
    const QString target = fx.folder().file(QStringLiteral("respaldo.mdb"));
    // An existing file at the target shows that the backup replaces it; the integrity check later
    // proves the target is now a real database.
    QFile older(target);
    QVERIFY(older.open(QIODevice::WriteOnly));
    older.write("an older backup");
    older.close();

    QProcess till;
    till.setProcessChannelMode(QProcess::ForwardedChannels);
    // Starts this executable as a worker that performs 1500 operations on the fixture's main file.
    till.start(QCoreApplication::applicationFilePath(),
               {kWorkerFlag, fx.main().databaseName(), QStringLiteral("1500")});
    QVERIFY(till.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    // Waits up to 60 s until at least 100 rows exist, so the backup overlaps the worker's writes.
    while (transCount(fx.main()) < 100 && waited.elapsed() < 60000)
        QThread::msleep(10);

    BackupService service(fx.database());
    const BackupService::Result result = service.backup(target);
    // Counted right after the backup and used as the upper bound for the copy's row count.
    const qint64 rowsAfterBackup = transCount(fx.main());
    // The worker may need up to 300 s; an exit code of 0 means all its operations were stored.
    QVERIFY(till.waitForFinished(300000));
    QCOMPARE(till.exitCode(), 0);
    QVERIFY2(result.ok, qPrintable(result.message));
    QCOMPARE(result.message, BackupService::backupDone());
    QCOMPARE(service.storedPath(), target);
    // No hidden temporary files named after the target may be left in the folder.
    QCOMPARE(
        QDir(fx.folder().path()).entryList({QStringLiteral(".respaldo.mdb*")}, QDir::Hidden | QDir::Files),
        QStringList());

    const QString name = QStringLiteral("backup-check");
    {
        // A set result from openReadOnly means failure, so negating it asserts that the copy
        // opened.
        QVERIFY(!sqlitecopy::openReadOnly(name, target));
        QSqlDatabase copy = QSqlDatabase::database(name, false);
        QCOMPARE(scalar(copy, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        const qint64 copied = transCount(copy);
        // Rows in the copy must fall between the count seen before the backup and the count seen
        // after it.
        QVERIFY2(copied >= 100 && copied <= rowsAfterBackup, "the copy was taken while the till wrote");
        checkBalancesMatchRows(copy);
        copy.close();
    }
    QSqlDatabase::removeDatabase(name);
    // The live file must also match its rows after the concurrent run.
    checkBalancesMatchRows(fx.main());
}

void tst_backup::restoreWhileAnotherConnectionIsOpen()
{
    KAVURO_ENGINE_FIXTURE(fx);
    if (fx.dialect().engine() != Engine::Sqlite)
        QSKIP("the file engine's restore");
    prepareCards(fx);
    QVERIFY(loadOnce(fx.main(), fx.dialect(), QStringLiteral("100.00")).isStored());
    const Snapshot old = snapshotOf(fx.main());
    const QString backup = fx.folder().file(QStringLiteral("respaldo.mdb"));
    BackupService service(fx.database());
    QVERIFY(service.backup(backup).ok);

    QVERIFY(loadOnce(fx.main(), fx.dialect(), QStringLiteral("55.50")).isStored());
    const Snapshot changed = snapshotOf(fx.main());
    // The second load must change the snapshot; otherwise restoring `old` would prove nothing.
    QVERIFY(!(changed == old));

    // A till window of this PC holds the main connection, and another till
    // its own connection, through the restore.
    const QSqlDatabase heldByTill = fx.main();
    const QString otherName = QStringLiteral("other-till");
    {
        // A clone opens a separate connection to the same file; it stays open for the whole
        // restore.
        QSqlDatabase other = QSqlDatabase::cloneDatabase(fx.main(), otherName);
        QVERIFY(other.open());
        QCOMPARE(snapshotOf(other), changed);

        const BackupService::Result result = service.restore(backup);
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(snapshotOf(fx.main()), old);
        // Both connections must see the restored data without being reopened.
        QCOMPARE(snapshotOf(other), old);
        QCOMPARE(scalar(other, QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));

        // The safety copy holds what was replaced, and the message names it.
        const QStringList copies = safetyCopies(fx.folder().path());
        // Exactly one safety copy is made for each restore.
        QCOMPARE(copies.size(), 1);
        QCOMPARE(result.message,
                 BackupService::restoreDone() + QStringLiteral("\r\n") +
                     BackupService::safetyCopyNote(fx.folder().file(copies[0])));
        const QString name = QStringLiteral("safety-check");
        QVERIFY(!sqlitecopy::openReadOnly(name, fx.folder().file(copies[0])));
        // The safety copy holds the state from just before the restore, not the older backup.
        QCOMPARE(snapshotOf(QSqlDatabase::database(name, false)), changed);
        QSqlDatabase::database(name, false).close();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("safety-check"));
    QSqlDatabase::removeDatabase(otherName);

    // The till goes on working on the connection it held, now on the restored data.
    const TillResult next = loadOnce(heldByTill, fx.dialect(), QStringLiteral("10.00"));
    QVERIFY2(next.isStored(), qPrintable(next.message.text));
    // The 10.00 load adds 1000 hundredths to the restored wallet, and this is read back through a
    // fresh MainConnection.
    QCOMPARE(snapshotOf(fx.database().MainConnection()).card.wallet,
             old.card.wallet + Money::fromHundredths(1000));
    // A restore keeps the path stored by the last backup.
    QCOMPARE(service.storedPath(), backup);
}

void tst_backup::restoreAsksFirst()
{
    KAVURO_ENGINE_FIXTURE(fx);
    if (fx.dialect().engine() != Engine::Sqlite)
        QSKIP("the file engine's restore");
    prepareCards(fx);
    const QString backup = fx.folder().file(QStringLiteral("respaldo.mdb"));
    BackupService service(fx.database());
    QVERIFY(service.backup(backup).ok);
    QVERIFY(loadOnce(fx.main(), fx.dialect(), QStringLiteral("55.50")).isStored());
    const Snapshot before = snapshotOf(fx.main());

    // Asked once the backup is known to be sound, before anything changes.
    QList<BackupService::RestorePlan> asked;
    // The callback receives the plan and returns whether to go on. Returning false must leave no
    // change and no safety copy.
    const BackupService::Result declined = service.restore(backup, [&](const BackupService::RestorePlan& plan) {
        asked << plan;
        return false;
    });
    QVERIFY(declined.cancelled);
    QVERIFY(!declined.ok);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].backupPath, backup);
    // The plan's time is the backup file's modification time.
    QCOMPARE(asked[0].backupTime, QFileInfo(backup).lastModified());
    // The planned safety copy sits in the main database's folder and uses the same prefix that
    // safetyCopies looks for.
    QCOMPARE(QFileInfo(asked[0].safetyCopyPath).absolutePath(), QFileInfo(fx.main().databaseName()).absolutePath());
    QVERIFY(QFileInfo(asked[0].safetyCopyPath).fileName().startsWith(QStringLiteral("Kavuro-antes-de-restaurar-")));
    QCOMPARE(snapshotOf(fx.main()), before);
    QCOMPARE(safetyCopies(fx.folder().path()), QStringList());

    // Agreed: the safety copy is where the question said.
    const BackupService::Result agreed = service.restore(backup, [&](const BackupService::RestorePlan& plan) {
        asked << plan;
        return true;
    });
    QVERIFY2(agreed.ok, qPrintable(agreed.message));
    QCOMPARE(asked.size(), 2);
    QVERIFY(QFileInfo::exists(asked[1].safetyCopyPath));
    // The success message ends with the safety copy path in native separators.
    QVERIFY(agreed.message.endsWith(QDir::toNativeSeparators(asked[1].safetyCopyPath)));
}

void tst_backup::backupRefusesOurOwnFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("the configuration database") << "DBase.mdb";
    QTest::newRow("its log") << "DBase.mdb-wal";
    QTest::newRow("its shared memory") << "DBase.mdb-shm";
    QTest::newRow("its journal") << "DBase.mdb-journal";
    QTest::newRow("the main database") << "Kavuro.mdb";
    QTest::newRow("the main database's log") << "Kavuro.mdb-wal";
    QTest::newRow("the lock file") << "Kavuro.lock";
    // The ".." segment must resolve to the configuration file and still be refused.
    QTest::newRow("by a roundabout path") << "sub/../DBase.mdb";
}

// The save dialog offers the program's own files, which sit beside the
// main file: none of them is ever overwritten by a backup.
void tst_backup::backupRefusesOurOwnFiles()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QString, name);
    // The "sub" folder must exist so that the roundabout path can resolve.
    QDir(fx.folder().path()).mkpath(QStringLiteral("sub"));
    const QString target = fx.folder().file(name);
    // The backup must neither create a missing file nor delete an existing one.
    const bool existed = QFileInfo::exists(target);
    const auto contents = [&target] {
        QFile file(target);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray before = contents();
    BackupService service(fx.database());
    const QString stored = service.storedPath();

    const BackupService::Result result = service.backup(target);
    QVERIFY(!result.ok);
    QCOMPARE(result.message, BackupService::ownFileRefused(target));
    QVERIFY(result.message.contains(QDir::toNativeSeparators(target)));
    QCOMPARE(QFileInfo::exists(target), existed);
    // Only the .mdb names have their contents compared byte for byte.
    if (name.endsWith(QLatin1String(".mdb")))
        QCOMPARE(contents(), before);
    // A refused backup must not change the stored path.
    QCOMPARE(service.storedPath(), stored);
    if (fx.dialect().engine() == Engine::Sqlite)
        QVERIFY(fx.database().config().readChoice().has_value()); // the configuration is sound
}

void tst_backup::restoreRefusesWhatIsNotOurs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << "missing"
                                  << "El archivo no existe";
    QTest::newRow("a text file") << "text"
                                 << "no es una base de datos de Kavuro";
    QTest::newRow("another program's database") << "foreign"
                                                << "no es una base de datos de Kavuro";
    QTest::newRow("a newer Kavuro") << "newer"
                                    << "versión más nueva";
    QTest::newRow("the database in use") << "self"
                                         << "es la base de datos en uso";
}

void tst_backup::restoreRefusesWhatIsNotOurs()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QString, kind);
    QFETCH(QString, message);
    // The refusal cases other than "missing" depend on file databases, so they run only on SQLite.
    if (fx.dialect().engine() != Engine::Sqlite && kind != QLatin1String("missing"))
        QSKIP("the file engine's restore");
    prepareCards(fx);
    QVERIFY(loadOnce(fx.main(), fx.dialect(), QStringLiteral("20.00")).isStored());
    const Snapshot before = snapshotOf(fx.main());
    QString path = fx.folder().file(QStringLiteral("elegido.mdb"));
    BackupService service(fx.database());

    // Builds the chosen source per kind. "missing" is never created. "text" is filled with
    // non-database bytes. "foreign" is a new SQLite file with an unrelated table. "newer" is a
    // real backup whose SchemaVersion gets a higher row.
    if (kind == "text" || kind == "foreign" || kind == "newer") {
        const QString name = QStringLiteral("make-source");
        if (kind == "newer") {
            QVERIFY(service.backup(path).ok);
        } else if (kind == "text") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(8192, 'x'));
        }
        if (kind != "text") {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(path);
                QVERIFY(db.open());
                runSql(db, kind == "newer" ? QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (99)")
                                           : QStringLiteral("CREATE TABLE Clientes (Nombre TEXT)"));
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        }
    } else if (kind == "self") {
        // "self" points the restore at the database that is in use.
        path = fx.main().databaseName();
    }
    // This write comes after the source is built, because the "newer" case's backup stores its own
    // path. The marker value then shows whether a refused restore changed the setting.
    runSql(fx.main(),
           QStringLiteral("UPDATE Setting SET SettingValue = 'antes' WHERE SettingType = 'Backup'"));

    // Called without a callback.
    const BackupService::Result result = service.restore(path);
    QVERIFY(!result.ok);
    QVERIFY2(result.message.contains(message), qPrintable(result.message));
    // A refused restore must leave the data, the stored path and the folder unchanged.
    QCOMPARE(snapshotOf(fx.database().MainConnection()), before);
    QCOMPARE(service.storedPath(), QStringLiteral("antes"));
    QCOMPARE(safetyCopies(fx.folder().path()), QStringList());
}

void tst_backup::serverBackupWithPgDump()
{
    KAVURO_ENGINE_FIXTURE(fx);
    if (fx.dialect().engine() != Engine::Postgres)
        QSKIP("the server engine's backup");
    prepareCards(fx);
    BackupService service(fx.database());
    const QString target = fx.folder().file(QStringLiteral("respaldo.dump"));

    const QString emptyFolder = fx.folder().file(QStringLiteral("sin-herramientas"));
    QDir().mkpath(emptyFolder);
    // A tools folder without pg_dump must make the backup fail without creating the target.
    service.setServerToolsFolder(emptyFolder);
    const BackupService::Result missing = service.backup(target);
    QVERIFY(!missing.ok);
    QVERIFY2(missing.message.contains(QStringLiteral("No se encontró pg_dump")), qPrintable(missing.message));
    QVERIFY(!QFileInfo::exists(target));

    // An empty folder lets the service find pg_dump on its own.
    service.setServerToolsFolder({});
    const BackupService::Result result = service.backup(target);
    QVERIFY2(result.ok, qPrintable(result.message));
    QFile dump(target);
    QVERIFY(dump.open(QIODevice::ReadOnly));
    // The pg_dump custom format starts with the bytes "PGDMP".
    QCOMPARE(dump.read(5), QByteArray("PGDMP"));
    QCOMPARE(service.storedPath(), target);

    // On the server engine, restore is refused; its message must mention the pg_restore --clean
    // command.
    const BackupService::Result restore = service.restore(target);
    QVERIFY(!restore.ok);
    QVERIFY2(restore.message.contains(QStringLiteral("pg_restore --clean")), qPrintable(restore.message));
    // The message must not contain the server password; an empty password is excused because an
    // empty string is contained in every string.
    QVERIFY(!restore.message.contains(fx.server()->password) || fx.server()->password.isEmpty());
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    // A worker child is started with exactly the flag, a file path and an operation count.
    if (arguments.size() == 4 && arguments.at(1) == kWorkerFlag)
        return runWorker(arguments.at(2), arguments.at(3).toInt());
    tst_backup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_backup.moc"
