#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

// Whole-database copies of SQLite files. Each returns nullopt on success or
// the Spanish text of what went wrong.
namespace kavuro::sqlitecopy {

// Writes a consistent copy of an open database to `target` (replaced only
// when the copy is complete). The copy is a standalone file without WAL.
std::optional<QString> copyTo(const QSqlDatabase& db, const QString& target);

// Opens a database file read-only as a connection of its own.
std::optional<QString> openReadOnly(const QString& connection, const QString& path);

// Checks that `source` is a sound Kavuro main database this program can use.
std::optional<QString> checkKavuroDatabase(const QSqlDatabase& source);

// Replaces the whole content of `target` by that of `source` in one write
// transaction of the target.
std::optional<QString> replaceContent(const QSqlDatabase& target, const QSqlDatabase& source);

// Flushes a written file to the disk.
bool syncFile(const QString& path);

} // namespace kavuro::sqlitecopy
