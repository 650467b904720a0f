#include "TillWriteTurn.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <QSqlDriver>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTillTurn, "kavuro.till.turn")

namespace kavuro {

// SQLite's default copies the log back into the database (a checkpoint, with
// its flushes) inside the commit that fills the log, so the till holding the
// write turn would keep every other till waiting for it. On a till's
// connection the copy runs once the turn is handed on; writes made outside a
// turn still copy at once, as by default. Same size of log as the default.
constexpr int kCheckpointPages = 1000;

struct TillCheckpoints
{
    sqlite3* handle = nullptr; // the connection the hook is set on
    int logPages = 0;
    bool inTurn = false;
};

namespace {

int afterCommit(void* context, sqlite3* handle, const char* database, int logPages)
{
    auto* state = static_cast<TillCheckpoints*>(context);
    state->logPages = logPages;
    if (!state->inTurn && logPages >= kCheckpointPages) {
        sqlite3_wal_checkpoint_v2(handle, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        state->logPages = 0;
    }
    return SQLITE_OK;
}

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

// The lock file stays open per connection: opening and closing it cost a
// till operation more than its flock. Each connection keeps its own open
// file, so two connections of one process still queue on each other.
struct OpenLockFile
{
    QByteArray path;
    int fd = -1;
    std::shared_ptr<TillCheckpoints> checkpoints = std::make_shared<TillCheckpoints>();
};

QHash<QString, OpenLockFile>& openLockFiles()
{
    static QHash<QString, OpenLockFile> files;
    return files;
}

// The checkpoint state of the connection, its hook set on the current handle.
TillCheckpoints* checkpointsOf(const QSqlDatabase& db, OpenLockFile& file)
{
    sqlite3* handle = sqliteHandle(db);
    if (!handle)
        return nullptr;
    TillCheckpoints* state = file.checkpoints.get();
    if (state->handle != handle) {
        sqlite3_wal_hook(handle, &afterCommit, state);
        state->handle = handle;
        state->logPages = 0;
    }
    return state;
}

OpenLockFile* lockFileOf(const QSqlDatabase& db)
{
    const QByteArray path = QFile::encodeName(db.databaseName() + QStringLiteral("-tills.lock"));
    OpenLockFile& file = openLockFiles()[db.connectionName()];
    if (file.fd >= 0 && file.path == path)
        return &file;
    if (file.fd >= 0)
        ::close(file.fd);
    file.path = path;
    // flock needs no write access, so every user of the PC can queue on one file.
    file.fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file.fd < 0) {
        // Without the queue SQLite's own busy handling still keeps the data right.
        qCWarning(lcTillTurn) << "cannot open the till lock file" << path << strerror(errno);
        return nullptr;
    }
    return &file;
}

// The connection's busy wait, in milliseconds: how long it waits for SQLite's
// own lock, and so for its turn.
int busyWaitOf(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("PRAGMA busy_timeout")) && query.next())
        return std::max(query.value(0).toInt(), 0);
    return 5000;
}

void wakeUp(int) {}

// A signal whose only effect is to end a blocking flock with EINTR.
int wakeSignal()
{
    static const int number = [] {
        const int n = SIGRTMIN + 3;
        struct sigaction action
        {
        };
        action.sa_handler = wakeUp;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART
        sigaction(n, &action, nullptr);
        return n;
    }();
    return number;
}

// Waits in the kernel for the lock, woken by a timer of this thread when the
// wait is over; it fires again every few milliseconds in case it first fired
// before flock slept.
bool lockWithin(int fd, int waitMs)
{
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = wakeSignal();
    event._sigev_un._tid = gettid();
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0)
        return false;
    itimerspec times{};
    times.it_value = {waitMs / 1000, (waitMs % 1000) * 1000000L + 1};
    times.it_interval = {0, 5 * 1000000L};
    timer_settime(timer, 0, &times, nullptr);
    const QDeadlineTimer deadline(waitMs);
    bool locked = false;
    while (!locked) {
        locked = ::flock(fd, LOCK_EX) == 0;
        if (!locked && (errno != EINTR || deadline.hasExpired()))
            break;
    }
    timer_delete(timer);
    return locked;
}

} // namespace

TillWriteTurn::TillWriteTurn(const QSqlDatabase& db, Engine engine)
{
    if (engine != Engine::Access || db.databaseName().isEmpty())
        return;
    OpenLockFile* file = lockFileOf(db);
    if (!file)
        return;
    const int fd = file->fd;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A till that holds its turn and never gives it back (stopped, hung)
        // must not hold the others up for ever: after the connection's busy wait
        // this one goes on without the queue, and SQLite's own lock decides,
        // saying the database is locked when it stays locked.
        if (!lockWithin(fd, busyWaitOf(db))) {
            qCWarning(lcTillTurn) << "no till turn within the busy wait; going on without it";
            return;
        }
    }
    m_fd = fd;
    m_checkpoints = checkpointsOf(db, *file);
    if (m_checkpoints)
        m_checkpoints->inTurn = true;
}

void TillWriteTurn::releaseConnection(const QString& connectionName)
{
    const auto it = openLockFiles().constFind(connectionName);
    if (it == openLockFiles().constEnd())
        return;
    if (it->fd >= 0)
        ::close(it->fd);
    // Back to SQLite's own checkpoints while the connection is still open.
    sqlite3* handle = sqliteHandle(QSqlDatabase::database(connectionName, false));
    if (handle && handle == it->checkpoints->handle)
        sqlite3_wal_autocheckpoint(handle, kCheckpointPages);
    openLockFiles().erase(it);
}

TillWriteTurn::~TillWriteTurn()
{
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
    if (!m_checkpoints)
        return;
    m_checkpoints->inTurn = false;
    // The next till writes meanwhile: a passive checkpoint takes no write lock.
    if (m_checkpoints->logPages >= kCheckpointPages) {
        sqlite3_wal_checkpoint_v2(m_checkpoints->handle, "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        m_checkpoints->logPages = 0;
    }
}

} // namespace kavuro
