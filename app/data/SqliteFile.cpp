#include "SqliteFile.h"

#include "Sql.h"

namespace kavuro::sqlitefile {

void copyInto(const QSqlDatabase& db, const QString& target)
{
    runSql(db, QStringLiteral("VACUUM INTO :target"), {{QStringLiteral("target"), target}});
}

QString integrityCheck(const QSqlDatabase& db)
{
    return scalar(db, QStringLiteral("PRAGMA integrity_check")).toString();
}

} // namespace kavuro::sqlitefile
