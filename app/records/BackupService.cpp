/*
 * Backs up and restores the main database on either engine. backup() checks the chosen name and
 * refuses any path that resolves to the program's databases, lock file or their SQLite companion
 * files. It then writes the copy, through sqlitecopy for SQLite or through pg_dump to a temporary
 * file that is renamed into place, and remembers the path in a Setting row. On SQLite, restore()
 * opens the chosen file read-only on its own connection, checks it, asks for confirmation, keeps a
 * dated safety copy, replaces the content and brings the schema up to date. On PostgreSQL it only
 * returns the pg_restore command to run by hand.
 */
#include "BackupService.h"

#include "CompanyRepository.h"
#include "Database.h"
#include "Errors.h"
#include "Schema.h"
#include "Sql.h"
#include "SqliteCopy.h"
#include "TillWriteTurn.h"
#include "XlsWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>

Q_LOGGING_CATEGORY(lcBackup, "kavuro.backup")

namespace kavuro {

namespace {

// One hour in milliseconds; pg_dump is killed after that.
constexpr int kDumpTimeoutMs = 60 * 60 * 1000;
const QString kBackupSetting = QStringLiteral("Backup"); // Setting row of the last backup's file

// Logs the message as a warning and returns it as a failed Result.
BackupService::Result failure(const QString& message)
{
    qCWarning(lcBackup) << message;
    return {false, message};
}

// When both files exist, links and relative parts are resolved by canonicalFilePath. Otherwise
// only the absolute paths are compared, because canonicalFilePath is empty for a missing file.
bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo left(a);
    const QFileInfo right(b);
    if (left.exists() && right.exists())
        return left.canonicalFilePath() == right.canonicalFilePath();
    return left.absoluteFilePath() == right.absoluteFilePath();
}

// The path as it will be named once written: the folder resolved, so a
// link or a ".." does not hide that it names one of our files.
QString resolvedTarget(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists())
        return info.canonicalFilePath();
    // For a missing file the folder is resolved instead. If the folder is missing too, its
    // canonical path is empty and the plain absolute path is used.
    const QString folder = info.absoluteDir().canonicalPath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

// "Kavuro-antes-de-restaurar-20260312-101500.mdb" next to the database.
QString safetyCopyPath(const QString& database)
{
    const QFileInfo info(database);
    return info.absoluteDir().filePath(
        info.completeBaseName() + QStringLiteral("-antes-de-restaurar-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")) + QStringLiteral(".") +
        info.suffix());
}

// Every restore gets a fresh connection name; the atomic counter keeps the names distinct across
// threads.
QString newConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("RestoreSource-%1").arg(++counter);
}

// The connection of a chosen backup file, removed when done.
class SourceConnection
{
public:
    SourceConnection() : m_name(newConnectionName()) {}
    // The handle is closed in an inner scope so that no QSqlDatabase copy is alive when
    // removeDatabase runs, which Qt would otherwise warn about.
    ~SourceConnection()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    const QString& name() const { return m_name; }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

} // namespace

BackupService::BackupService(Database& database) : m_database(database) {}

QString BackupService::safetyCopyNote(const QString& path)
{
    return QStringLiteral("Los datos que se reemplazaron quedaron guardados en:\r\n%1")
        .arg(QDir::toNativeSeparators(path));
}

QString BackupService::ownFileRefused(const QString& path)
{
    return QStringLiteral("El respaldo no puede guardarse en %1: ese archivo es parte de las bases de datos "
                          "de Kavuro y quedaría dañado. Elija otro nombre o carpeta para el respaldo.")
        .arg(QDir::toNativeSeparators(path));
}

bool BackupService::isOwnFile(const QString& path) const
{
    const ProgramFolder& folder = m_database.folder();
    // On SQLite the open main database is added, since its path can differ from the default one.
    // Example: main.db yields main.db, main.db-wal, main.db-shm and main.db-journal, each resolved
    // like the target before comparing.
    QStringList databases{folder.ConfigDatabasePath(), folder.DefaultDatabasePath()};
    if (m_database.engine() == Engine::Sqlite)
        databases << m_database.MainConnection().databaseName();
    QStringList own{folder.LockFilePath()};
    // SQLite keeps a database's log, shared memory and journal beside it.
    for (const QString& database : databases)
        for (const char* companion : {"", "-wal", "-shm", "-journal"})
            own << database + QLatin1String(companion);
    const QString target = resolvedTarget(path);
    return std::any_of(own.cbegin(), own.cend(),
                       [&](const QString& file) { return resolvedTarget(file) == target; });
}

QString BackupService::storedPath() const
{
    // Empty when the setting is missing or blank.
    return CompanyRepository(m_database.MainConnection())
        .setting(kBackupSetting)
        .value_or(QString())
        .trimmed();
}

void BackupService::storePath(const QString& path)
{
    const QSqlDatabase db = m_database.MainConnection();
    const TillWriteTurn turn(db, m_database.engine());
    // Stored with native separators while the TillWriteTurn is held.
    CompanyRepository(db).setSetting(kBackupSetting, QDir::toNativeSeparators(path));
}

BackupService::Result BackupService::backup(const QString& path)
{
    // Failures built here are logged through failure().
    if (path.trimmed().isEmpty())
        return failure(QStringLiteral("Elija primero con \"Buscar\" el archivo del respaldo."));
    // Checked before anything is written: a name the setting cannot keep
    // (a NUL, half an emoji) is no name a file system takes either.
    if (!isStorableText(path))
        return failure(QStringLiteral("El nombre del archivo contiene caracteres que no se pueden usar. "
                                      "Elija otro nombre para el respaldo."));
    if (isOwnFile(path))
        return failure(ownFileRefused(path));
    const Result result = m_database.engine() == Engine::Postgres ? backupServer(path) : backupFile(path);
    if (!result.ok)
        return result;
    try {
        // The path is stored only after the copy succeeded; if storing fails, the backup file
        // still exists and the message says where.
        storePath(path);
    } catch (const AppError& e) {
        return failure(
            QStringLiteral("El respaldo se guardó en %1, pero no se pudo recordar su ubicación: %2")
                .arg(QDir::toNativeSeparators(path), e.description()));
    }
    return result;
}

BackupService::Result BackupService::restore(const QString& path, const RestoreConfirmation& confirm)
{
    // Only an existing regular file is accepted.
    if (!QFileInfo(path).isFile())
        return failure(missingFile());
    // PostgreSQL is not replaced here and no path is stored.
    if (m_database.engine() == Engine::Postgres)
        return restoreServer(path);
    const Result result = restoreFile(path, confirm);
    if (!result.ok)
        return result;
    try {
        // Stored after the content was replaced, so the setting lands in the restored data.
        storePath(path); // into the restored database
    } catch (const AppError& e) {
        return failure(
            QStringLiteral("La base de datos se restauró, pero no se pudo recordar la ubicación del "
                           "respaldo: %1")
                .arg(e.description()));
    }
    return result;
}

BackupService::Result BackupService::backupFile(const QString& path)
{
    const QSqlDatabase db = m_database.MainConnection();
    if (const auto error = sqlitecopy::copyTo(db, path))
        return failure(*error);
    qCInfo(lcBackup) << "backup written to" << path;
    return {true, backupDone()};
}

BackupService::Result BackupService::restoreFile(const QString& path, const RestoreConfirmation& confirm)
{
    const QString databasePath = m_database.MainConnection().databaseName();
    // Restoring the database onto itself is refused before any connection is opened.
    if (sameFile(path, databasePath))
        return failure(QStringLiteral("El archivo elegido es la base de datos en uso."));
    QString safetyNote;
    {
        // The inner scope closes and removes the source connection before the schema update runs.
        SourceConnection source;
        if (const auto error = sqlitecopy::openReadOnly(source.name(), path))
            return failure(*error);
        if (const auto error = sqlitecopy::checkKavuroDatabase(source.db()))
            return failure(*error);
        const QString safety = safetyCopyPath(databasePath);
        // A null confirm skips the question. A declined one returns ok false with no message and
        // the third field set, before anything has been written.
        if (confirm && !confirm({path, QFileInfo(path).lastModified(), safety}))
            return {false, QString(), true};
        // The safety copy is written before any replacement, so a failure here leaves the current
        // data untouched.
        if (const auto error = sqlitecopy::copyTo(m_database.MainConnection(), safety))
            return failure(
                QStringLiteral("No se pudo guardar la copia de seguridad de la base de datos actual; "
                               "no se restauró nada. ") +
                *error);
        qCInfo(lcBackup) << "current database kept as" << safety;
        releasePreparedQueries(m_database.MainConnection().connectionName());
        if (const auto error = sqlitecopy::replaceContent(m_database.MainConnection(), source.db()))
            return failure(*error);
        safetyNote = safetyCopyNote(safety);
    }
    // The connection stays open: every open screen (a till window among
    // them) holds it and goes on working on the restored content. Its
    // prepared statements were let go above; an older backup is brought up
    // to this program's version.
    try {
        // The default seed reaches ensureMain through a lambda rather than as a value.
        schema::ensureMain(m_database.MainConnection(), m_database.dialect(),
                           [this] { return m_database.defaultSeed(); });
    } catch (const AppError& e) {
        return failure(QStringLiteral("La base de datos se restauró, pero no se pudo poner al día:\r\n") +
                       e.description() + QStringLiteral("\r\n") + safetyNote);
    }
    qCInfo(lcBackup) << "database restored from" << path;
    return {true, restoreDone() + QStringLiteral("\r\n") + safetyNote};
}

QString BackupService::findServerTool(const QString& name) const
{
    // When a tools folder is set, it is the only place searched.
    if (!m_toolsFolder.isEmpty())
        return QStandardPaths::findExecutable(name, {m_toolsFolder});
    QString found = QStandardPaths::findExecutable(name);
    if (!found.isEmpty())
        return found;
    // Debian keeps the versioned tools out of PATH when no wrapper is installed.
    QStringList versions =
        QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Highest version first, e.g. 16, then 15, then 13; names that are not numbers count as 0 and
    // come last. The result is empty when no folder has the tool.
    std::sort(versions.begin(), versions.end(),
              [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& version : versions) {
        found =
            QStandardPaths::findExecutable(name, {QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version)});
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

BackupService::Result BackupService::backupServer(const QString& path)
{
    const QString pgDump = findServerTool(QStringLiteral("pg_dump"));
    if (pgDump.isEmpty())
        return failure(
            QStringLiteral("No se encontró pg_dump, la herramienta de respaldo de PostgreSQL. Instale las "
                           "herramientas cliente de PostgreSQL (paquete postgresql-client) para respaldar "
                           "la base de datos del servidor."));
    const QFileInfo info(path);
    // pg_dump writes to a hidden temporary file in the destination folder. The file is renamed to
    // the chosen name only after a clean exit and a sync, so a failed or killed dump never leaves
    // a partial file under that name.
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    // Kept after close() because pg_dump writes to it by name; failed() removes it on every later
    // error.
    temp.setAutoRemove(false);
    // errno is cleared so that a stale value is not reported; EACCES stands in when open() set
    // none.
    errno = 0;
    if (!temp.open())
        return failure(QStringLiteral("No se puede escribir en la carpeta %1: %2.")
                           .arg(info.absolutePath(), fileErrorText(errno ? errno : EACCES)));
    const QString tempPath = temp.fileName();
    temp.close();
    const auto failed = [&](const QString& text) {
        QFile::remove(tempPath);
        return failure(text);
    };

    const QSqlDatabase db = m_database.MainConnection();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), db.password()); // the child's environment only
    // Ten seconds, so an unreachable server fails quickly instead of running into the one-hour
    // limit.
    environment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    QProcess dump;
    dump.setProcessEnvironment(environment);
    dump.setProgram(pgDump);
    // --no-password makes pg_dump fail rather than prompt; the password arrives only through
    // PGPASSWORD.
    QStringList arguments{QStringLiteral("--format=custom"),
                          QStringLiteral("--no-password"),
                          QStringLiteral("--file=") + tempPath,
                          QStringLiteral("--host=") + db.hostName(),
                          QStringLiteral("--username=") + db.userName(),
                          QStringLiteral("--dbname=") + db.databaseName()};
    // A port of 0 or less, as for an unset port, is left out so that pg_dump uses its default.
    if (db.port() > 0)
        arguments << QStringLiteral("--port=%1").arg(db.port());
    dump.setArguments(arguments);
    dump.start();
    if (!dump.waitForStarted())
        return failed(QStringLiteral("No se pudo ejecutar pg_dump: %1").arg(dump.errorString()));
    if (!dump.waitForFinished(kDumpTimeoutMs)) {
        // After a timeout the child is killed and waited for before failed() removes the temporary
        // file.
        dump.kill();
        dump.waitForFinished();
        return failed(QStringLiteral("pg_dump no terminó el respaldo a tiempo."));
    }
    // A crash and a non-zero exit both count as failure, and pg_dump's trimmed stderr becomes the
    // message.
    if (dump.exitStatus() != QProcess::NormalExit || dump.exitCode() != 0)
        return failed(QStringLiteral("pg_dump no pudo respaldar la base de datos: %1")
                          .arg(QString::fromLocal8Bit(dump.readAllStandardError()).trimmed()));
    // Cleared so that only an error from the sync is reported; EIO stands in when none was set.
    errno = 0;
    if (!sqlitecopy::syncFile(tempPath))
        return failed(
            QStringLiteral("No se pudo escribir el respaldo: %1.").arg(fileErrorText(errno ? errno : EIO)));
    // On failure, the errno left by rename names the cause.
    if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(path).constData()) != 0)
        return failed(QStringLiteral("No se pudo guardar el respaldo como %1: %2.")
                          .arg(QDir::toNativeSeparators(path), fileErrorText(errno)));
    qCInfo(lcBackup) << "server backup written to" << path;
    return {true, backupDone()};
}

BackupService::Result BackupService::restoreServer(const QString& path) const
{
    // Never restores anything: returns ok false with a pg_restore command built from the
    // connection's host, port, user and database. --clean --if-exists drops the existing objects
    // before recreating them. The path is quoted, and the password is left to be asked for when
    // the command runs.
    const QSqlDatabase db = m_database.MainConnection();
    QString command =
        QStringLiteral("pg_restore --clean --if-exists --no-owner --host=%1").arg(db.hostName());
    if (db.port() > 0)
        command += QStringLiteral(" --port=%1").arg(db.port());
    command += QStringLiteral(" --username=%1 --dbname=%2 \"%3\"")
                   .arg(db.userName(), db.databaseName(), QDir::toNativeSeparators(path));
    return {false,
            QStringLiteral("La base de datos está en el servidor PostgreSQL, que comparten otras cajas; "
                           "Kavuro no la reemplaza mientras trabajan. Para restaurar este respaldo, cierre "
                           "Kavuro en todas las cajas y ejecute en el servidor:\r\n\r\n%1\r\n\r\n"
                           "La contraseña del usuario se pide al ejecutarlo.")
                .arg(command)};
}

} // namespace kavuro
