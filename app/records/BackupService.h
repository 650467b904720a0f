#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace kavuro {

class Database;

// Backup and restore of the main database.
//
// File engine: the backup is an online copy (VACUUM INTO) written under a
// temporary name and renamed into place, consistent while other tills keep
// writing. A restore first checks the chosen file (a sound Kavuro database
// not newer than this program), keeps a safety copy of the current database
// next to it, and replaces the content through SQLite's backup API in one
// write transaction, so other open connections see either the old or the
// restored database. The main connection stays open, so every screen that
// holds it (a till window among them) works on the restored database.
//
// Server engine: the backup is a pg_dump custom-format file; a restore is
// left to the server's tools and only explained.
class BackupService
{
public:
    struct Result
    {
        bool ok = false;
        QString message; // the success text, or the one failure with its cause
        bool cancelled = false; // the user declined; nothing was changed or is to be said
    };

    // What a restore is about to do, for the user to agree to.
    struct RestorePlan
    {
        QString backupPath;
        QDateTime backupTime; // when the backup file was written
        QString safetyCopyPath; // where the data being replaced is kept
    };
    // Asked once the backup is known to be sound, before anything changes.
    using RestoreConfirmation = std::function<bool(const RestorePlan&)>;

    explicit BackupService(Database& database);

    // The stored "Backup" setting.
    QString storedPath() const;

    Result backup(const QString& path);
    // Without a confirmation the restore goes ahead.
    Result restore(const QString& path, const RestoreConfirmation& confirm = {});

    // Where pg_dump is looked for besides PATH (tests point it elsewhere).
    void setServerToolsFolder(const QString& folder) { m_toolsFolder = folder; }

    static QString backupDone() { return QStringLiteral("La Base de Datos se respaldo exitosamente "); }
    static QString restoreDone() { return QStringLiteral("La Base de Datos se restauro existosamente"); }
    static QString missingFile() { return QStringLiteral("El archivo no existe"); }
    static QString safetyCopyNote(const QString& path);
    // A target that would overwrite one of the program's own files.
    static QString ownFileRefused(const QString& path);

private:
    Result backupFile(const QString& path);
    Result backupServer(const QString& path);
    Result restoreFile(const QString& path, const RestoreConfirmation& confirm);
    bool isOwnFile(const QString& path) const;
    Result restoreServer(const QString& path) const;
    QString findServerTool(const QString& name) const;
    void storePath(const QString& path);

    Database& m_database;
    QString m_toolsFolder;
};

} // namespace kavuro
