#include "TillWriteTurn.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QSqlDriver>
#include <cerrno>
#include <cstring>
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

} // namespace

TillWriteTurn::TillWriteTurn(const QSqlDatabase& db, Engine engine)
{
    if (engine != Engine::Access || db.databaseName().isEmpty())
        return;
    OpenLockFile* file = lockFileOf(db);
    if (!file)
        return;
    while (::flock(file->fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            qCWarning(lcTillTurn) << "cannot lock the till lock file" << strerror(errno);
            return;
        }
    }
    m_fd = file->fd;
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
