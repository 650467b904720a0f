#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace kavuro {

// One running copy per program folder: an exclusive lock on a file in it,
// held until the process ends. On Unix it is the kernel's file lock, which a
// crashed or killed run gives up with its process; taking it writes and
// syncs nothing, so the start waits for no disk.
class InstanceLock
{
public:
    explicit InstanceLock(QString path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process holds it (or the file cannot be opened).
    bool tryLock();

private:
    QString m_path;
#ifdef Q_OS_UNIX
    int m_fd = -1;
#else
    std::unique_ptr<QLockFile> m_file;
#endif
};

} // namespace kavuro
