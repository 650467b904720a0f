#pragma once

#include <QSqlDatabase>
#include <QString>

namespace kavuro::sqlitefile {

// The file engine's whole-file statements, for the backup and the restore.
// Both throw AppError when the statement fails.

// Writes a compacted copy of the database into `target`, a file that is
// missing or empty.
void copyInto(const QSqlDatabase& db, const QString& target);
// The engine's own check of the file: "ok", or what it found damaged.
QString integrityCheck(const QSqlDatabase& db);

} // namespace kavuro::sqlitefile
