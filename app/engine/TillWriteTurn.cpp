#include "TillWriteTurn.h"

#include "ConnectionState.h"
#include "NativeStatement.h"
#include "Sql.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QSqlQuery>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTillTurn, "kavuro.till.turn")

namespace kavuro {

namespace {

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

// A signal whose only effect is to end a blocking flock with EINTR. Its
// handler belongs to the process, as every signal handler does: set once.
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

// The connection's flush at commit: FULL waits for the disk, NORMAL only
// writes the log (the database is always in WAL mode).
void setCommitFlush(const QSqlDatabase& db, bool waitForDisk)
{
    static const QString full = QStringLiteral("PRAGMA synchronous=FULL");
    static const QString normal = QStringLiteral("PRAGMA synchronous=NORMAL");
    runPrepared(db, waitForDisk ? full : normal, {});
}

} // namespace

TillWriteTurn::TillWriteTurn(const QSqlDatabase& db, Engine engine, Flush flush)
{
    if (engine != Engine::Sqlite || db.databaseName().isEmpty())
        return;
    // The lock file stays open with the connection: opening and closing it
    // cost a till operation more than its flock. Each connection keeps its
    // own open file, so two connections of one process still queue on each other.
    const int fd =
        ConnectionState::of(db).lockFile(QFile::encodeName(db.databaseName() + QStringLiteral("-tills.lock")));
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Other tills are writing: this turn's flush can overlap theirs. Set
        // while waiting, not in the turn; a till alone keeps the plain commit.
        if (flush == Flush::AfterTurn) {
            setCommitFlush(db, false);
            m_db = db;
            m_flushAfter = true;
        }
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
}

void TillWriteTurn::releaseConnection(const QString& connectionName)
{
    if (ConnectionState* state = ConnectionState::find(connectionName))
        state->closeLockFile();
}

bool TillWriteTurn::handOn()
{
    if (m_handedOn)
        return true;
    m_handedOn = true;
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        m_fd = -1;
    }
    if (!m_flushAfter)
        return true;
    try {
        // The connection's other writes keep waiting for the disk at their commit.
        setCommitFlush(m_db, true);
    } catch (const AppError& e) {
        // The connection broke; what it committed is flushed below all the same.
        qCWarning(lcTillTurn) << "cannot restore the flush at commit:" << e.description();
    }
    if (NativeStatement::syncWriteAheadLog(m_db))
        return true;
    qCWarning(lcTillTurn) << "the write-ahead log of" << m_db.databaseName() << "could not be flushed";
    return false;
}

TillWriteTurn::~TillWriteTurn()
{
    (void)handOn();
}

} // namespace kavuro
