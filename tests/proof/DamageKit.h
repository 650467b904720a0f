#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <optional>

namespace kavuro::test {

// A small folder of its own size: a tmpfs mounted on a temporary folder, so
// a write can really meet a full disk. Needs root (or the right to mount);
// skipReason() says why it could not be had.
class SmallDisk
{
public:
    explicit SmallDisk(const QString& size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString skipReason() const { return m_skipReason; }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.path() + u'/' + name; }

    // Fills the disk with a ballast file until only about `leave` bytes are free.
    bool fillLeaving(qint64 leave);
    // Removes the ballast: the space is back.
    void emptyBallast();
    qint64 freeBytes() const;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_skipReason;
};

// Makes a file and its folder unwritable in a way that also stops root:
// the immutable attribute (chattr +i), undone on destruction.
class ImmutableFiles
{
public:
    explicit ImmutableFiles(const QStringList& paths);
    ~ImmutableFiles();
    bool applied() const { return m_applied; }
    QString skipReason() const { return m_skipReason; }

private:
    QStringList m_paths;
    bool m_applied = false;
    QString m_skipReason;
};

// A read-only bind mount of a folder over itself, undone on destruction.
class ReadOnlyBind
{
public:
    explicit ReadOnlyBind(const QString& folder);
    ~ReadOnlyBind();
    bool applied() const { return m_applied; }
    QString skipReason() const { return m_skipReason; }

private:
    QString m_folder;
    bool m_applied = false;
    QString m_skipReason;
};

// Runs a program with arguments, bounded; the exit code, or -1 when it did not run or end.
int runTool(const QString& program, const QStringList& arguments, QString* output = nullptr,
            int timeoutMs = 60000);

// The SHA-256 of a file's bytes (empty when it cannot be read).
QByteArray fileDigest(const QString& path);

// True when writing a scratch file into the folder fails now.
bool folderRefusesWrites(const QString& folder);

} // namespace kavuro::test
