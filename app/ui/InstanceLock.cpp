#include "InstanceLock.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#else
#include <QLockFile>
#endif

namespace kavuro {

InstanceLock::InstanceLock(QString path) : m_path(std::move(path)) {}

#ifdef Q_OS_UNIX

InstanceLock::~InstanceLock()
{
    // Closing releases the lock. The file stays: removing it could let a
    // starting copy lock a name that no longer leads to this file.
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InstanceLock::tryLock()
{
    if (m_fd >= 0)
        return true;
    const QByteArray name = QFile::encodeName(m_path);
    // Not inherited by a started program, which would otherwise keep the lock.
    int fd = -1;
    do
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return false;
    int locked = -1;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

#else

InstanceLock::~InstanceLock() = default;

bool InstanceLock::tryLock()
{
    if (!m_file) {
        m_file = std::make_unique<QLockFile>(m_path);
        // A lock left by a crashed run is stale as soon as its process is gone.
        m_file->setStaleLockTime(0);
    }
    return m_file->tryLock(0);
}

#endif

} // namespace kavuro
