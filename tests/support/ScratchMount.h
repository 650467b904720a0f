#pragma once

#include <QString>
#include <QTemporaryDir>

namespace kavuro::test {

// A small tmpfs mounted on a temporary folder for one test: a disk that can
// be filled, or made read-only, without touching the machine's own disks.
// Mounting needs root (CI runs as root); where it cannot be mounted,
// mounted() is false and skipReason() says why.
class ScratchMount
{
public:
    explicit ScratchMount(qint64 bytes);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool mounted() const { return m_mounted; }
    QString skipReason() const { return m_skipReason; }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Mounts it again read-only (its files stay); false when refused.
    bool makeReadOnly();
    // Writes a file that takes every free byte; its size.
    qint64 fill(const QString& name) const;
    // Free bytes left on it.
    qint64 freeBytes() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_skipReason;
};

} // namespace kavuro::test
