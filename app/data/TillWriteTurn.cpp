#include "TillWriteTurn.h"

#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTillTurn, "kavuro.till.turn")

namespace kavuro {

namespace {

// The lock file stays open per connection: opening and closing it cost a
// till operation more than its flock. Each connection keeps its own open
// file, so two connections of one process still queue on each other.
struct OpenLockFile
{
    QByteArray path;
    int fd = -1;
};

QHash<QString, OpenLockFile>& openLockFiles()
{
    static QHash<QString, OpenLockFile> files;
    return files;
}

int lockFileOf(const QSqlDatabase& db)
{
    const QByteArray path = QFile::encodeName(db.databaseName() + QStringLiteral("-tills.lock"));
    OpenLockFile& file = openLockFiles()[db.connectionName()];
    if (file.fd >= 0 && file.path == path)
        return file.fd;
    if (file.fd >= 0)
        ::close(file.fd);
    file.path = path;
    // flock needs no write access, so every user of the PC can queue on one file.
    file.fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (file.fd < 0)
        // Without the queue SQLite's own busy handling still keeps the data right.
        qCWarning(lcTillTurn) << "cannot open the till lock file" << path << strerror(errno);
    return file.fd;
}

} // namespace

TillWriteTurn::TillWriteTurn(const QSqlDatabase& db, Engine engine)
{
    if (engine != Engine::Access || db.databaseName().isEmpty())
        return;
    const int fd = lockFileOf(db);
    if (fd < 0)
        return;
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            qCWarning(lcTillTurn) << "cannot lock the till lock file" << strerror(errno);
            return;
        }
    }
    m_fd = fd;
}

void TillWriteTurn::releaseConnection(const QString& connectionName)
{
    const auto it = openLockFiles().constFind(connectionName);
    if (it == openLockFiles().constEnd())
        return;
    if (it->fd >= 0)
        ::close(it->fd);
    openLockFiles().erase(it);
}

TillWriteTurn::~TillWriteTurn()
{
    if (m_fd >= 0)
        ::flock(m_fd, LOCK_UN);
}

} // namespace kavuro
