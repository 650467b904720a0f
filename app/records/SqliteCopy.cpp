/*
 * Copies, checks and restores whole SQLite databases, returning each failure as Spanish text
 * instead of throwing. copyTo reserves a hidden temporary name beside the target, fills it through
 * sqlitefile::copyInto, syncs it and renames it into place. A file to restore can be opened with
 * openReadOnly, vetted with checkKavuroDatabase and copied over a live database with
 * replaceContent, which works on the raw sqlite3 handles behind both Qt connections.
 */
#include "SqliteCopy.h"

#include "Errors.h"
#include "Schema.h"
#include "SqliteFile.h"
#include "XlsWriter.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace kavuro::sqlitecopy {

namespace {

// Null unless the connection's driver exposes a handle of type sqlite3*, so a connection that is
// not SQLite makes replaceContent report the database as not open.
sqlite3* handleOf(const QSqlDatabase& db)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

QString notKavuro()
{
    return QStringLiteral("El archivo elegido no es una base de datos de Kavuro.");
}

} // namespace

bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::optional<QString> copyTo(const QSqlDatabase& db, const QString& target)
{
    // With a NAME_MAX of 255, the check below refuses names longer than 247 bytes, since the
    // reserved name adds a leading dot, a dot and six X's.
    const QFileInfo info(target);
    // The reserving name below adds a dot and a suffix; a name the file
    // system cannot take is refused here, before SQLite sees it.
    if (QFile::encodeName(info.fileName()).size() + 8 > NAME_MAX)
        return QStringLiteral("No se puede escribir en la carpeta %1: %2.")
            .arg(info.absolutePath(), fileErrorText(ENAMETOOLONG));
    // VACUUM INTO writes into a file that is missing or empty: the unique empty file reserves the name.
    QTemporaryFile temp(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    // Removal is left to failed, so the reserved file is deleted only on the paths that do not
    // rename it into place.
    temp.setAutoRemove(false);
    // QTemporaryFile may fail without setting errno; the cleared value lets the message fall back
    // to EACCES.
    errno = 0;
    if (!temp.open())
        return QStringLiteral("No se puede escribir en la carpeta %1: %2.")
            .arg(info.absolutePath(), fileErrorText(errno ? errno : EACCES));
    const QString tempPath = temp.fileName();
    temp.close();
    const auto failed = [&](const QString& text) {
        QFile::remove(tempPath);
        return std::optional<QString>(text);
    };
    try {
        sqlitefile::copyInto(db, tempPath);
    } catch (const AppError& e) {
        return failed(QStringLiteral("No se pudo copiar la base de datos: %1").arg(e.description()));
    }
    errno = 0;
    // The copy's bytes reach the disk before the rename makes them visible under the target name.
    if (!syncFile(tempPath))
        return failed(
            QStringLiteral("No se pudo escribir la copia: %1.").arg(fileErrorText(errno ? errno : EIO)));
    // rename replaces an existing target in one step, so the target is either the old file or the
    // complete copy.
    if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(target).constData()) != 0)
        return failed(
            QStringLiteral("No se pudo guardar la copia como %1: %2.").arg(target, fileErrorText(errno)));
    // A failed directory sync is ignored: the copy is already complete under its final name.
    syncFile(info.absolutePath()); // the rename itself
    return std::nullopt;
}

std::optional<QString> openReadOnly(const QString& connection, const QString& path)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    // A backup file is not written while it is read: no locks, no WAL files next to it.
    db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?immutable=1"));
    // QSQLITE_OPEN_URI makes SQLite read the ?immutable=1 part; FullyEncoded escapes characters
    // such as # or ? in the path so they stay part of the file name.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"));
    if (!db.open())
        return notKavuro() + QStringLiteral(" ") + db.lastError().text();
    return std::nullopt;
}

std::optional<QString> checkKavuroDatabase(const QSqlDatabase& source)
{
    try {
        const QString integrity = sqlitefile::integrityCheck(source);
        // Any result other than "ok" is the check's own report and is shown as it is.
        if (integrity != QLatin1String("ok"))
            return QStringLiteral("El archivo elegido está dañado: %1").arg(integrity);
        switch (schema::inspect(source, SqlDialect::of(Engine::Sqlite))) {
        case schema::State::Current:
            return std::nullopt;
        case schema::State::Newer:
            return QStringLiteral(
                "El archivo elegido es de una versión más nueva de Kavuro; actualice el programa.");
        case schema::State::Empty:
        case schema::State::Foreign:
            return notKavuro();
        }
    } catch (const AppError& e) {
        return notKavuro() + QStringLiteral(" ") + e.description();
    }
    return notKavuro();
}

std::optional<QString> replaceContent(const QSqlDatabase& target, const QSqlDatabase& source)
{
    sqlite3* to = handleOf(target);
    sqlite3* from = handleOf(source);
    if (!to || !from)
        return QStringLiteral("La base de datos no está abierta.");
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        return QStringLiteral("No se pudo restaurar: %1").arg(QString::fromUtf8(sqlite3_errmsg(to)));
    int rc = SQLITE_OK;
    // Another till holding the write lock past the busy timeout: wait a little more, then give up.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // -1 copies every remaining page in one step; five tries with 200 ms pauses add about a
        // second of waiting while another connection holds the lock.
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        QThread::msleep(200);
    }
    // Runs on every path once init succeeded, releasing the backup; the outcome is the last step's
    // code, where SQLITE_DONE means all pages were copied.
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        return QStringLiteral("No se pudo restaurar: %1").arg(QString::fromUtf8(sqlite3_errstr(rc)));
    return std::nullopt;
}

} // namespace kavuro::sqlitecopy
