#include "TillWriteTurn.h"

#include <QFile>
#include <QLoggingCategory>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTillTurn, "kavuro.till.turn")

namespace kavuro {

TillWriteTurn::TillWriteTurn(const QSqlDatabase& db, Engine engine)
{
    if (engine != Engine::Access || db.databaseName().isEmpty())
        return;
    const QByteArray path = QFile::encodeName(db.databaseName() + QStringLiteral("-tills.lock"));
    // flock needs no write access, so every user of the PC can queue on one file.
    m_fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        // Without the queue SQLite's own busy handling still keeps the data right.
        qCWarning(lcTillTurn) << "cannot open the till lock file" << path << strerror(errno);
        return;
    }
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            qCWarning(lcTillTurn) << "cannot lock the till lock file" << path << strerror(errno);
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

TillWriteTurn::~TillWriteTurn()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
}

} // namespace kavuro
