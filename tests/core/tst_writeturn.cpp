#include "Database.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillWriteTurn.h"

#include <QDir>
#include <QFileInfo>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <optional>
#include <thread>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// How many of this process's descriptors are open on a till lock file.
int openLockFiles()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files))
        count += QFileInfo(fds.filePath(fd)).symLinkTarget().endsWith(QLatin1String("-tills.lock"));
    return count;
}

} // namespace

// The till's write queue keeps its lock file open per connection, and no longer.
class tst_writeturn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lockFileClosesWithItsConnection();
    void logIsCopiedBackInAndOutOfTurns_data();
    void logIsCopiedBackInAndOutOfTurns();
    void turnHandedOnBeforeTheCommit();
};

void tst_writeturn::lockFileClosesWithItsConnection()
{
    EngineFixture fx(Engine::Access);
    QVERIFY(fx.ready());
    const int before = openLockFiles();
    for (int i = 0; i < 3; ++i)
        TillWriteTurn turn(fx.main(), Engine::Access);
    QCOMPARE(openLockFiles(), before + 1);

    fx.database().ShutDownDatabase();
    QCOMPARE(openLockFiles(), before);
}

void tst_writeturn::logIsCopiedBackInAndOutOfTurns_data()
{
    QTest::addColumn<bool>("inTurns");
    QTest::newRow("till writes, each in its turn") << true;
    QTest::newRow("other writes on a till's connection") << false;
}

// The log is copied back into the database by the commit that fills it,
// in a turn or not, so it stays near the size at which SQLite copies it
// (1,000 pages) instead of growing with every write.
void tst_writeturn::logIsCopiedBackInAndOutOfTurns()
{
    QFETCH(bool, inTurns);
    EngineFixture fx(Engine::Access);
    QVERIFY(fx.ready());
    const QSqlDatabase db = fx.main();
    runSql(db, QStringLiteral("CREATE TABLE Scratch (t TEXT)"));
    {
        TillWriteTurn first(db, Engine::Access);
    } // the connection is a till's from here on
    // Each write fills several pages, 2,500 or more in all.
    const QString text(5 * 4096, u'x');
    for (int i = 0; i < 500; ++i) {
        std::optional<TillWriteTurn> turn;
        if (inTurns)
            turn.emplace(db, Engine::Access);
        TransactionGuard transaction(db, fx.dialect());
        runPrepared(db, QStringLiteral("INSERT INTO Scratch (t) VALUES (:t)"), {{QStringLiteral("t"), text}})
            .finish();
        transaction.commit();
    }
    const int pageSize = scalar(db, QStringLiteral("PRAGMA page_size")).toInt();
    const qint64 logSize = QFileInfo(db.databaseName() + QStringLiteral("-wal")).size();
    QVERIFY2(logSize < 1500 * qint64(pageSize + 24), qPrintable(QString::number(logSize)));
}

// A till hands its turn on before its commit: the next till, which waited
// for the turn, then waits for SQLite's lock until that commit is done and
// writes after it; its connection keeps its own busy wait afterwards.
void tst_writeturn::turnHandedOnBeforeTheCommit()
{
    EngineFixture fx(Engine::Access);
    QVERIFY(fx.ready());
    const QSqlDatabase db = fx.main();
    runSql(db, QStringLiteral("CREATE TABLE Scratch (n INTEGER)"));
    const QString path = db.databaseName();
    const auto insert = [](const QSqlDatabase& on, int n) {
        runPrepared(on, QStringLiteral("INSERT INTO Scratch (n) VALUES (:n)"), {{QStringLiteral("n"), n}})
            .finish();
    };

    std::optional<TillWriteTurn> first(std::in_place, db, Engine::Access);
    std::optional<TransactionGuard> firstWrite(std::in_place, db, fx.dialect());
    insert(db, 1);

    QString secondFailed;
    int secondBusyWait = -1;
    QSemaphore waitingForTheTurn;
    std::thread second([&] {
        const QString name = QStringLiteral("second-till");
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            other.setDatabaseName(path);
            if (!other.open()) {
                secondFailed = other.lastError().text();
                waitingForTheTurn.release();
                return;
            }
            try {
                runSql(other, QStringLiteral("PRAGMA busy_timeout = 4000"));
                waitingForTheTurn.release();
                TillWriteTurn turn(other, Engine::Access);
                TransactionGuard write(other, SqlDialect::of(Engine::Access));
                insert(other, 2);
                write.commit();
            } catch (const AppError& e) {
                secondFailed = e.description();
            }
            secondBusyWait = scalar(other, QStringLiteral("PRAGMA busy_timeout")).toInt();
            releasePreparedQueries(name);
            TillWriteTurn::releaseConnection(name);
        }
        QSqlDatabase::removeDatabase(name);
    });
    waitingForTheTurn.acquire();
    QThread::msleep(100); // the second till now waits for the turn
    first->handOn();
    QThread::msleep(100); // and now for SQLite's lock
    firstWrite->commit();
    firstWrite.reset();
    first.reset();
    second.join();

    QVERIFY2(secondFailed.isEmpty(), qPrintable(secondFailed));
    QCOMPARE(secondBusyWait, 4000);
    QSqlQuery rows = runSql(db, QStringLiteral("SELECT n FROM Scratch ORDER BY rowid"));
    QList<int> order;
    while (rows.next())
        order.append(rows.value(0).toInt());
    QCOMPARE(order, QList<int>({1, 2}));
}

QTEST_GUILESS_MAIN(tst_writeturn)
#include "tst_writeturn.moc"
