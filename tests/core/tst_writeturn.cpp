#include "Database.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillWriteTurn.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <optional>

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
};

void tst_writeturn::lockFileClosesWithItsConnection()
{
    EngineFixture fx(Engine::Sqlite);
    QVERIFY(fx.ready());
    const int before = openLockFiles();
    for (int i = 0; i < 3; ++i)
        TillWriteTurn turn(fx.main(), Engine::Sqlite);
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

// The log is copied back into the database once the turn is handed on
// rather than inside the commit; it must still be copied, so it stays near
// the size at which SQLite copies it (1,000 pages) instead of growing with
// every write.
void tst_writeturn::logIsCopiedBackInAndOutOfTurns()
{
    QFETCH(bool, inTurns);
    EngineFixture fx(Engine::Sqlite);
    QVERIFY(fx.ready());
    const QSqlDatabase db = fx.main();
    runSql(db, QStringLiteral("CREATE TABLE Scratch (t TEXT)"));
    {
        TillWriteTurn first(db, Engine::Sqlite);
    } // the connection is a till's from here on
    // Each write fills several pages, 2,500 or more in all.
    const QString text(5 * 4096, u'x');
    for (int i = 0; i < 500; ++i) {
        std::optional<TillWriteTurn> turn;
        if (inTurns)
            turn.emplace(db, Engine::Sqlite);
        TransactionGuard transaction(db, fx.dialect());
        runPrepared(db, QStringLiteral("INSERT INTO Scratch (t) VALUES (:t)"), {{QStringLiteral("t"), text}})
            .finish();
        transaction.commit();
    }
    const int pageSize = scalar(db, QStringLiteral("PRAGMA page_size")).toInt();
    const qint64 logSize = QFileInfo(db.databaseName() + QStringLiteral("-wal")).size();
    QVERIFY2(logSize < 1500 * qint64(pageSize + 24), qPrintable(QString::number(logSize)));
}

QTEST_GUILESS_MAIN(tst_writeturn)
#include "tst_writeturn.moc"
