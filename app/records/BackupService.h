#pragma once

#include <QString>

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
// restored database. The main connection is opened again afterwards.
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
    };

    explicit BackupService(Database& database);

    // The stored "Backup" setting.
    QString storedPath() const;

    Result backup(const QString& path);
    Result restore(const QString& path);

    // Where pg_dump is looked for besides PATH (tests point it elsewhere).
    void setServerToolsFolder(const QString& folder) { m_toolsFolder = folder; }

    static QString backupDone() { return QStringLiteral("La Base de Datos se respaldo exitosamente "); }
    static QString restoreDone() { return QStringLiteral("La Base de Datos se restauro existosamente"); }
    static QString missingFile() { return QStringLiteral("El archivo no existe"); }

private:
    Result backupFile(const QString& path);
    Result backupServer(const QString& path);
    Result restoreFile(const QString& path);
    Result restoreServer(const QString& path) const;
    QString findServerTool(const QString& name) const;
    void storePath(const QString& path);

    Database& m_database;
    QString m_toolsFolder;
};

} // namespace kavuro
