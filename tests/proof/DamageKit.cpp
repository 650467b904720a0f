/*
 * Gives proof tests real disk faults on Linux: a size-limited tmpfs, the immutable attribute, and
 * a read-only bind mount. Each is set up by running mount or chattr through runTool, and undone in
 * the destructor (with umount or chattr) only when setup succeeded. A failed setup records a skip
 * reason with the tool's output instead of throwing, so a test can skip. fileDigest and
 * folderRefusesWrites let a test check afterwards that a file stayed the same and that a folder
 * really refuses writes.
 */
#include "DamageKit.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <sys/statvfs.h>

namespace kavuro::test {

int runTool(const QString& program, const QStringList& arguments, QString* output, int timeoutMs)
{
    QProcess process;
    // Merged channels put the tool's error text into the output, which the callers use as their
    // skip reason.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    if (!process.waitForFinished(timeoutMs)) {
        // Killed and waited for so no child outlives the call; a timeout returns -1 like a tool
        // that never started.
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    // A crash also gives -1, so callers treat it as failure.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

SmallDisk::SmallDisk(const QString& size)
{
    QString why;
    // Mounts over the temporary folder's own path; the size text goes straight into the mount
    // option.
    if (runTool(QStringLiteral("mount"),
                {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                 QStringLiteral("size=%1,mode=0700").arg(size), QStringLiteral("kavuro-small-disk"), path()},
                &why) == 0) {
        m_mounted = true;
        return;
    }
    m_skipReason =
        QStringLiteral("a size-limited folder needs the right to mount a tmpfs (root): %1").arg(why);
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        runTool(QStringLiteral("umount"), {QStringLiteral("-l"), path()});
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs info
    {
    };
    if (statvfs(QFile::encodeName(path()).constData(), &info) != 0)
        return -1;
    // Blocks free to unprivileged users times fragment size, for example 100 blocks of 4096 bytes
    // give 409600.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

bool SmallDisk::fillLeaving(qint64 leave)
{
    QFile ballast(file(QStringLiteral(".ballast")));
    if (!ballast.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray block(4096, 'b');
    // Writes 4 KiB blocks until at most leave + 4096 bytes are free, so it stops within one block
    // of the target. A short write or failed flush means the disk is full.
    while (freeBytes() > leave + block.size()) {
        if (ballast.write(block) != block.size() || !ballast.flush())
            break;
    }
    ballast.close();
    // True whether the loop reached the target or stopped on a full disk, as long as free space
    // ended within one block of leave.
    return freeBytes() <= leave + block.size();
}

void SmallDisk::emptyBallast()
{
    QFile::remove(file(QStringLiteral(".ballast")));
}

ImmutableFiles::ImmutableFiles(const QStringList& paths) : m_paths(paths)
{
    QString why;
    // All paths go into one chattr call, and one call of chattr -i undoes them.
    if (runTool(QStringLiteral("chattr"), QStringList{QStringLiteral("+i")} + paths, &why) == 0) {
        m_applied = true;
        return;
    }
    m_skipReason = QStringLiteral("chattr +i is not available here: %1").arg(why);
}

ImmutableFiles::~ImmutableFiles()
{
    if (m_applied)
        runTool(QStringLiteral("chattr"), QStringList{QStringLiteral("-i")} + m_paths);
}

ReadOnlyBind::ReadOnlyBind(const QString& folder) : m_folder(folder)
{
    QString why;
    // A read-only bind needs two steps: bind the folder over itself, then remount that bind
    // read-only.
    if (runTool(QStringLiteral("mount"), {QStringLiteral("--bind"), folder, folder}, &why) != 0) {
        m_skipReason = QStringLiteral("a read-only bind mount needs the right to mount (root): %1").arg(why);
        return;
    }
    if (runTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,bind,ro"), folder},
                &why) != 0) {
        // Removes the bind again, so a failure does not leave the folder mounted.
        runTool(QStringLiteral("umount"), {folder});
        m_skipReason = QStringLiteral("the bind mount could not be made read-only: %1").arg(why);
        return;
    }
    m_applied = true;
}

ReadOnlyBind::~ReadOnlyBind()
{
    if (m_applied)
        runTool(QStringLiteral("umount"), {QStringLiteral("-l"), m_folder});
}

QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads the whole file through the device.
    hash.addData(&file);
    return hash.result().toHex();
}

bool folderRefusesWrites(const QString& folder)
{
    QFile probe(folder + QStringLiteral("/.write-probe"));
    // Any failure to open counts as a refusal, including a folder that does not exist.
    if (!probe.open(QIODevice::WriteOnly))
        return true;
    probe.close();
    // The probe is removed so a successful check leaves nothing in the folder.
    probe.remove();
    return false;
}

} // namespace kavuro::test
