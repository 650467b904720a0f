#include "InstanceLock.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kavuro {

InstanceLock::InstanceLock(QString path) : m_path(std::move(path)) {}

InstanceLock::~InstanceLock()
{
#ifdef Q_OS_UNIX
    // Closing releases the lock. The file stays: removing it could let a
    // starting copy lock a name that no longer leads to this file.
    if (m_fd >= 0)
        ::close(m_fd);
#endif
}

bool InstanceLock::tryLock()
{
    if (m_fd >= 0 || (m_file && m_file->isLocked()))
        return true;
    switch (tryKernelLock()) {
    case Kernel::Locked:
        return true;
    case Kernel::Held:
        return false;
    case Kernel::Unsupported:
        break;
    }
    return tryLockFile();
}

InstanceLock::Kernel InstanceLock::tryKernelLock()
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(m_path);
    // Not inherited by a started program, which would otherwise keep the lock.
    int fd = -1;
    do
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Kernel::Unsupported;
    int locked = -1;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        m_fd = fd;
        return Kernel::Locked;
    }
    if (errno == EWOULDBLOCK) {
        m_held = true;
        ::close(fd);
        return Kernel::Held;
    }
    // The lock file below would take an empty file left here for a live
    // copy's and refuse every start.
    struct stat info = {};
    if (::fstat(fd, &info) == 0 && info.st_size == 0)
        ::unlink(name.constData());
    ::close(fd);
    return Kernel::Unsupported;
#else
    return Kernel::Unsupported;
#endif
}

bool InstanceLock::folderUnwritable() const
{
    if (m_held)
        return false;
    if (m_file && m_file->error() == QLockFile::PermissionError)
        return true;
#ifdef Q_OS_UNIX
    // A lock file left from earlier runs on a folder that is now read-only
    // fails as "locked", not as a permission error.
    return ::access(QFile::encodeName(QFileInfo(m_path).absolutePath()).constData(), W_OK) != 0;
#else
    return false;
#endif
}

bool InstanceLock::tryLockFile()
{
    if (!m_file) {
        m_file = std::make_unique<QLockFile>(m_path);
        // A lock left by a crashed run is stale as soon as its process is gone.
        m_file->setStaleLockTime(0);
    }
    return m_file->tryLock(0);
}

} // namespace kavuro
