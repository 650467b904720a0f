#include "Sql.h"
#include "TillTestData.h"

#include <QFile>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace kavuro;
using namespace kavuro::test;

// What this process writes to and flushes of SQLite's log ("-wal"), in order:
// 'w' a write, 's' a flush. The calls are the C library's, so whatever SQLite
// does on its own handle is seen here.
namespace {

std::mutex g_lock;
std::string g_walEvents;
std::atomic<bool> g_failFlush{false};

bool isLog(int fd)
{
    char link[512];
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link - 1);
    return n > 4 && std::string(link, size_t(n)).ends_with("-wal");
}

void note(int fd, char event)
{
    if (!isLog(fd))
        return;
    const std::lock_guard guard(g_lock);
    g_walEvents += event;
}

template <typename F> F next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int flushed(int fd, int (*real)(int))
{
    note(fd, 's');
    if (g_failFlush && isLog(fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

} // namespace

extern "C" int fdatasync(int fd)
{
    static const auto real = next<int (*)(int)>("fdatasync");
    return flushed(fd, real);
}

extern "C" int fsync(int fd)
{
    static const auto real = next<int (*)(int)>("fsync");
    return flushed(fd, real);
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t at)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    note(fd, 'w');
    return real(fd, data, size, at);
}

extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off64_t at)
{
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    note(fd, 'w');
    return real(fd, data, size, at);
}

namespace {

// Holds the tills' turn of the database for a while from another handle, as
// a busy till would, so the till under test has to wait for it.
class BusyTill
{
public:
    explicit BusyTill(const QString& database)
    {
        m_fd = ::open(QFile::encodeName(database + QStringLiteral("-tills.lock")).constData(),
                      O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        ::flock(m_fd, LOCK_EX);
        m_release = std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            ::flock(m_fd, LOCK_UN);
        });
    }
    ~BusyTill()
    {
        m_release.join();
        ::close(m_fd);
    }

private:
    int m_fd = -1;
    std::thread m_release;
};

int commitFlush(const QSqlDatabase& db)
{
    return scalar(db, QStringLiteral("PRAGMA synchronous")).toInt();
}

// A points till on a fresh SQLite program folder, with card 1001 (10.00 points) read.
struct PointsTill
{
    PointsTill()
        : till((addCard(fx.main(), fx.dialect(), {.points = Money::fromHundredths(1000)}), fx),
               TillKind::Points, {}),
          card(till.card())
    {
    }
    TillResult award(const QString& receipt) const
    {
        return till.service.award({card, QStringLiteral("200"), {}, {}, receipt});
    }

    EngineFixture fx{Engine::Sqlite};
    Till till;
    CardInfo card;
};

} // namespace

// A till that waited for its turn writes SQLite's log at its commit and
// flushes it after handing the turn on: the operation is on disk before the
// till reports it stored, and the connection's other commits keep their flush.
class tst_commitflush : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void storedOnlyOnceOnDisk_data();
    void storedOnlyOnceOnDisk();
    void aFlushThatFailsIsSaid();
};

void tst_commitflush::storedOnlyOnceOnDisk_data()
{
    QTest::addColumn<bool>("turnBusy");
    QTest::newRow("turn free") << false;
    QTest::newRow("turn waited for") << true;
}

void tst_commitflush::storedOnlyOnceOnDisk()
{
    QFETCH(bool, turnBusy);
    const PointsTill till;
    const QSqlDatabase db = till.fx.main();
    QCOMPARE(commitFlush(db), 2); // FULL

    TillResult result;
    {
        std::optional<BusyTill> busy;
        if (turnBusy)
            busy.emplace(db.databaseName());
        g_walEvents.clear();
        result = till.award(QStringLiteral("T-1"));
    }
    QVERIFY2(result.isStored(), qPrintable(result.message.text));
    QVERIFY(result.message.text.isEmpty());
    const std::string events = g_walEvents;
    QVERIFY2(events.find('w') != std::string::npos, events.c_str());
    QVERIFY2(events.back() == 's', events.c_str()); // the last write reached the disk before the answer
    QCOMPARE(commitFlush(db), 2);
    QCOMPARE(balancesOf(db, QStringLiteral("1001")).points, Money::fromHundredths(2000));
}

void tst_commitflush::aFlushThatFailsIsSaid()
{
    const PointsTill till;
    const QSqlDatabase db = till.fx.main();

    TillResult result;
    {
        const BusyTill busy(db.databaseName());
        g_failFlush = true;
        result = till.award(QStringLiteral("T-2"));
        g_failFlush = false;
    }
    // Committed and seen by every till: the cashier is told the disk did not confirm it.
    QVERIFY(result.isStored());
    QVERIFY2(result.message.text.contains(QStringLiteral("el disco no confirmó")),
             qPrintable(result.message.text));
    QCOMPARE(result.message.icon, MessageIcon::Warning);
    QCOMPARE(transCount(db), qint64(1));
    QCOMPARE(commitFlush(db), 2);
}

QTEST_MAIN(tst_commitflush)
#include "tst_commitflush.moc"
