#include "Errors.h"
#include "ProofLedger.h"
#include "ProofRun.h"
#include "ProofWorker.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillService.h"
#include "TillTestData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QTest>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Per engine: tills, and operations per till at KAVURO_PROOF_SCALE=1 (its
// multiple at larger scales; 8 gives 8 x 2,000 and 4 x 1,000).
struct Size
{
    int tills;
    int operations;
};
constexpr Size kServer{8, 250};
constexpr Size kFile{4, 125};
constexpr int kCards = 50;
constexpr int kDeletable = 10; // "X" cards: the tills use them too, until the office deletes them

const QString kBusy = QStringLiteral("La base de datos está bloqueada por otro programa; intente de nuevo.");

QSet<QString> deletedCards(const QHash<QString, LoggedOperation>& operations)
{
    QSet<QString> deleted;
    for (const LoggedOperation& op : operations) {
        if (op.kind == QLatin1String("delete") && op.ended && op.status == u'S')
            deleted.insert(op.serial);
    }
    return deleted;
}

// The operations that failed (rather than being refused), by kind, with what they said.
QStringList failures(const QHash<QString, LoggedOperation>& operations)
{
    QStringList found;
    for (const LoggedOperation& op : operations) {
        if (op.ended && op.status == u'F')
            found << QStringLiteral("%1 %2: %3").arg(op.kind, op.id, op.message);
    }
    return found;
}

qint64 countOf(const QHash<QString, LoggedOperation>& operations, const QStringList& kinds)
{
    return std::count_if(operations.cbegin(), operations.cend(),
                         [&](const LoggedOperation& op) { return kinds.contains(op.kind); });
}

// The newest backup the backup process reported done.
QString lastBackup(const QHash<QString, LoggedOperation>& operations)
{
    QString last;
    int lastNumber = -1;
    for (const LoggedOperation& op : operations) {
        const int number = op.id.section(u'n', -1).toInt();
        if (op.kind == QLatin1String("backup") && op.status == u'S' && number > lastNumber) {
            lastNumber = number;
            last = op.serial;
        }
    }
    return last;
}

// A backup taken while the tills wrote: a sound file whose every card's
// balances are the sums of its own rows. Faults found, or the reason it could not be read.
QStringList checkBackup(Engine engine, const QString& path, const QHash<QString, Balances>& starts)
{
    if (engine == Engine::Postgres) {
        // The dump must be one pg_restore can read back.
        QProcess list;
        list.start(QStringLiteral("pg_restore"), {QStringLiteral("--list"), path});
        if (!list.waitForFinished(120000) || list.exitCode() != 0)
            return {QStringLiteral("pg_restore cannot read the backup %1").arg(path)};
        return {};
    }
    const QString name = QStringLiteral("proof-backup");
    QStringList faults;
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        copy.setDatabaseName(path);
        copy.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!copy.open())
            return {QStringLiteral("the backup does not open: ") + copy.lastError().text()};
        const QString integrity = sqliteIntegrity(copy);
        if (integrity != QLatin1String("ok"))
            faults << integrity;
        faults << checkBalances(copy, starts).faults;
        copy.close();
    }
    QSqlDatabase::removeDatabase(name);
    return faults;
}

} // namespace

// Many tills work on the same fifty cards at once while an office PC voids,
// adjusts, edits holders, replaces cards and deletes cards the tills also
// use, and a backup is taken again and again. Afterwards every operation a
// till saw stored is in the database once, every refused one is not,
// nothing failed for lack of a turn, and every card's balances are the sums
// of its rows; the last backup is itself sound and balanced.
class tst_scale : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void tillsBesideOfficeAndBackup();
    void tillThatCannotGetThroughSaysSo_data();
    void tillThatCannotGetThroughSaysSo();
};

void tst_scale::tillsBesideOfficeAndBackup()
{
    KAVURO_ENGINE_FIXTURE(fx);
    setCompany(fx.main(), fx.dialect(), {});
    QHash<QString, Balances> starts = seedCards(fx.main(), fx.dialect(), kCards);
    starts.insert(seedCards(fx.main(), fx.dialect(), kDeletable, QStringLiteral("X")));
    const QString where = databaseWhere(fx.main());
    const Size size = engine == Engine::Sqlite ? kFile : kServer;
    const int operations = size.operations * proofScale();
    QRandomGenerator random(proofSeed("scale"));
    const QDir logs(fx.folder().path());
    const auto logOf = [&](const QString& who) { return logs.filePath(who + QStringLiteral(".log")); };

    QStringList logPaths{logOf(QStringLiteral("office")), logOf(QStringLiteral("backup"))};
    QList<QProcess*> beside{
        startWorker(this, engine, where, QStringLiteral("office"), 90, 0, 0, random.generate(), logPaths[0]),
        startWorker(this, engine, where, QStringLiteral("backup"), 91, 0, 0, random.generate(), logPaths[1])};
    QList<QProcess*> tills;
    for (int till = 0; till < size.tills; ++till) {
        logPaths << logOf(QStringLiteral("till%1").arg(till));
        tills << startWorker(this, engine, where, QStringLiteral("till"), till, 0, operations,
                             random.generate(), logPaths.last());
    }
    for (QProcess* till : std::as_const(tills)) {
        QVERIFY(till->waitForFinished(-1));
        QCOMPARE(till->exitStatus(), QProcess::NormalExit);
        QCOMPARE(till->exitCode(), 0);
    }
    QFile stop(stopFileFor(logPaths[0]));
    QVERIFY(stop.open(QIODevice::WriteOnly));
    stop.close();
    for (QProcess* other : std::as_const(beside)) {
        QVERIFY(other->waitForFinished(600000));
        QCOMPARE(other->exitCode(), 0);
    }

    const QHash<QString, LoggedOperation> logged = readIntentLogs(logPaths);
    const LedgerReport report = checkLedger(fx.main(), logged, starts, deletedCards(logged));
    const QStringList failed = failures(logged);
    const QString backup = lastBackup(logged);
    const QStringList backupFaults = backup.isEmpty() ? QStringList{QStringLiteral("no backup was taken")}
                                                      : checkBackup(engine, backup, starts);

    const QString label = engineLabel(engine);
    const qint64 tillOperations = qint64(size.tills) * operations;
    printProofFigure(QStringLiteral("Till operations run (%1)").arg(label), tillOperations,
                     report.lost + failed.size());
    printProofFigure(
        QStringLiteral("Voids, adjustments, edits, replacements and deletions beside them (%1)").arg(label),
        countOf(logged, {QStringLiteral("void"), QStringLiteral("adjust"), QStringLiteral("edit"),
                         QStringLiteral("replace"), QStringLiteral("delete")}),
        report.lost + failed.size());
    printProofFigure(QStringLiteral("Backups taken beside them (%1)").arg(label),
                     countOf(logged, {QStringLiteral("backup")}), backupFaults.size());
    qInfo("%s: %d tills x %d operations, %lld stored, %lld refused, %lld rows, %lld cards, %lld deleted",
          qPrintable(label), size.tills, operations, report.stored, report.refused, report.rows,
          report.cardsChecked, qint64(deletedCards(logged).size()));

    QCOMPARE(countOf(logged, {QStringLiteral("award"), QStringLiteral("redeem"), QStringLiteral("load"),
                              QStringLiteral("pay")}),
             tillOperations);
    QVERIFY2(report.lost == 0, qPrintable(report.faults.join(u'\n')));
    QVERIFY2(failed.isEmpty(), qPrintable(failed.mid(0, 20).join(u'\n')));
    QVERIFY2(backupFaults.isEmpty(), qPrintable(backupFaults.mid(0, 20).join(u'\n')));
    QVERIFY2(report.stored > tillOperations / 2, "most till operations should be stored");
}

// A till kept from the SQLite file for longer than its busy wait (set short
// here) stops waiting and says so, and stores nothing; the same operation
// goes through once the file is free. Another till that holds its turn and
// never gives it back (stopped, hung) holds the others up only that long.
void tst_scale::tillThatCannotGetThroughSaysSo_data()
{
    QTest::addColumn<bool>("turnHeld");   // by a till that never gives it back
    QTest::addColumn<bool>("fileLocked"); // SQLite's write lock, by another program
    QTest::newRow("file locked") << false << true;
    QTest::newRow("turn held") << true << false;
    QTest::newRow("turn held and file locked") << true << true;
}

void tst_scale::tillThatCannotGetThroughSaysSo()
{
    QFETCH(bool, turnHeld);
    QFETCH(bool, fileLocked);
    KAVURO_ENGINE_FIXTURE(fx);
    if (engine != Engine::Sqlite)
        QSKIP("the server queues writers on its row locks");
    setCompany(fx.main(), fx.dialect(), {});
    const QHash<QString, Balances> starts = seedCards(fx.main(), fx.dialect(), 1);
    const QString serial = starts.constBegin().key();
    const qint64 wallet = starts.value(serial).wallet;
    const CompanyRules rules = CompanyRules::read(fx.main());
    const TillService till({fx.main(), fx.dialect()}, rules, cashier(), QLocale(QStringLiteral("es_MX")));
    const auto card = CardLookup(fx.main(), rules, TillKind::Points).findCard(serial, {}).card;
    QVERIFY(card);
    runSql(fx.main(), QStringLiteral("PRAGMA busy_timeout = 150")); // seconds in use

    // The lock file the tills queue on, opened apart, as another till's.
    const int otherTill =
        ::open(QFile::encodeName(fx.main().databaseName() + QStringLiteral("-tills.lock")).constData(),
               O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    QVERIFY(otherTill >= 0);
    if (turnHeld)
        QCOMPARE(::flock(otherTill, LOCK_EX), 0);
    const QString holderName = QStringLiteral("proof-holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holderName);
        holder.setDatabaseName(fx.main().databaseName());
        QVERIFY(holder.open());
        const WalletInput load{card, QStringLiteral("12.50"), QStringLiteral("busy")};
        if (fileLocked) {
            runSql(holder, QStringLiteral("BEGIN IMMEDIATE"));
            QString said;
            try {
                till.load(load);
            } catch (const AppError& e) {
                said = e.description();
            }
            QVERIFY2(said.startsWith(kBusy), qPrintable(said));
            runSql(holder, QStringLiteral("ROLLBACK"));
            QCOMPARE(transCount(fx.main()), qint64(0));
            QCOMPARE(balancesOf(fx.main(), serial).wallet.hundredths(), wallet);
        }
        QVERIFY(till.load(load).isStored());
        QCOMPARE(transCount(fx.main()), qint64(1));
        QCOMPARE(balancesOf(fx.main(), serial).wallet.hundredths(), wallet + 1250);
        holder.close();
    }
    QSqlDatabase::removeDatabase(holderName);
    ::close(otherTill);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() > 1 && arguments.at(1) == proofWorkerFlag())
        return runProofWorker(arguments.mid(2));
    tst_scale test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scale.moc"
