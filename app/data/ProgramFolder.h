#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace kavuro {

// The folder that holds DBase.mdb, the default Kavuro.mdb and the program's
// other files: `--data-dir DIR` or KAVURO_HOME when given, else the folder of
// the executable when it is writable, else the per-user data folder.
class ProgramFolder
{
public:
    explicit ProgramFolder(QString path);
    static ProgramFolder resolve(const QStringList& arguments);

    const QString& path() const { return m_path; }
    // The folder joined with a file name with exactly one separator between.
    QString file(const QString& name) const;
    QString ConfigDatabasePath() const { return file(QStringLiteral("DBase.mdb")); }
    QString DefaultDatabasePath() const { return file(QStringLiteral("Kavuro.mdb")); }
    // Locked while a copy of the program runs on this folder.
    QString LockFilePath() const { return file(QStringLiteral("Kavuro.lock")); }

private:
    QString m_path;
};

QString joinPath(const QString& folder, const QString& name);

// True when the file (or, while it does not exist, the nearest folder above
// it) is on a network file system (NFS, SMB/CIFS, 9P, FUSE mounts), where
// SQLite's write-ahead log is not safe.
bool onNetworkFileSystem(const QString& path);
// Replaces the check above (tests); an empty function restores the real one.
void setNetworkFileSystemCheck(std::function<bool(const QString&)> check);
// The warning for a main database file on a network file system.
QString networkShareWarning(const QString& path);

} // namespace kavuro
