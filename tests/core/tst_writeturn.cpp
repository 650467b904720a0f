#include "Database.h"
#include "TestDatabases.h"
#include "TillWriteTurn.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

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

QTEST_GUILESS_MAIN(tst_writeturn)
#include "tst_writeturn.moc"
