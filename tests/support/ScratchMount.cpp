/*
 * Mounts a size-limited tmpfs on a temporary folder, remounts it read-only, fills it and measures
 * what is left, through mount, umount2 and statvfs; the destructor detaches it only when the
 * constructor's mount succeeded.
 */
#include "ScratchMount.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/statvfs.h>

namespace kavuro::test {

ScratchMount::ScratchMount(qint64 bytes)
{
    if (!m_dir.isValid()) {
        m_skipReason = QStringLiteral("no temporary folder to mount on");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    // The size option caps the filesystem at the given bytes; on failure the errno text goes into
    // the skip reason.
    if (::mount("kavuro-test", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) !=
        0) {
        m_skipReason = QStringLiteral("cannot mount a small tmpfs here (%1); run as root to test a full or "
                                      "read-only disk")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

ScratchMount::~ScratchMount()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

bool ScratchMount::makeReadOnly()
{
    return m_mounted && ::mount("kavuro-test", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                                MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

qint64 ScratchMount::fill(const QString& name) const
{
    QFile filler(file(name));
    if (!filler.open(QIODevice::Append))
        return 0;
    const QByteArray block(4096, 'x');
    // Appends 4 KiB blocks until a write falls short or a flush fails, which is how a full disk
    // shows.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();
    return QFile(file(name)).size();
}

qint64 ScratchMount::freeBytes() const
{
    struct statvfs info = {};
    if (::statvfs(QFile::encodeName(m_dir.path()).constData(), &info) != 0)
        return 0;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

} // namespace kavuro::test
