#pragma once

#include <QString>
#include <memory>

class QLockFile;

namespace kavuro {

// One running copy per program folder: an exclusive lock on a file in it,
// held until the process ends. On Unix it is the kernel's file lock, which a
// crashed or killed run gives up with its process; taking it writes and
// syncs nothing, so the start waits for no disk. Where the folder's file
// system has no such locks, a lock file (written, with the holder's process)
// does the same.
class InstanceLock
{
public:
    explicit InstanceLock(QString path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process holds it (or the file cannot be opened).
    bool tryLock();
    // After a failed tryLock: true when the lock file could not be created
    // because its folder cannot be written (permissions or a read-only mount).
    bool folderUnwritable() const;

private:
    // Yes, no (another process holds it) or no answer (no such locks here).
    enum class Kernel
    {
        Locked,
        Held,
        Unsupported
    };
    Kernel tryKernelLock();
    bool tryLockFile();

    QString m_path;
    int m_fd = -1;
    bool m_held = false; // another process holds the kernel lock
    std::unique_ptr<QLockFile> m_file;
};

} // namespace kavuro
