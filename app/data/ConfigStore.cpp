/*
 * Reads and writes rows of the BASEDATOS table through the one configuration connection. Every
 * read goes through selectOne, which takes a WHERE fragment, keeps the lowest-ID match and copies
 * its columns into a DatabaseChoice. The writers each update a single row, chosen by ID 1, by the
 * ACCESS flag or by the lowest ID. Database errors come out of runSql and scalar, and Database.cpp
 * catches them as AppError.
 */
#include "ConfigStore.h"

#include "FieldValues.h"
#include "Sql.h"

#include <QSqlRecord>

namespace kavuro {

// The key joins user, host and catalog, so changing any of them looks up a different stored
// password. For example, user "pos", host "srv:5432" and catalog "shop" give
// "SQLPASS:pos@srv:5432/shop".
QString serverSecretKey(const DatabaseChoice& row)
{
    return QStringLiteral("SQLPASS:%1@%2/%3").arg(row.SQLUSER, row.SQLDB, row.SQLCATALOG);
}

std::optional<DatabaseChoice> ConfigStore::selectOne(const QString& where) const
{
    // The fragment is pasted in as SQL text, and every caller here passes a fixed one. ORDER BY ID
    // LIMIT 1 makes the lowest ID win when several rows match.
    QSqlQuery query = runSql(m_db, QStringLiteral("SELECT * FROM BASEDATOS WHERE ") + where +
                                       QStringLiteral(" ORDER BY ID LIMIT 1"));
    if (!query.next())
        return std::nullopt;
    const auto text = [&](const char* column) { return FieldText(query.value(QLatin1String(column))); };
    DatabaseChoice choice;
    // Any nonzero stored value reads as true.
    choice.ACCESS = query.value(QStringLiteral("ACCESS")).toInt() != 0;
    choice.SQLSERVER = query.value(QStringLiteral("SQLSERVER")).toInt() != 0;
    choice.AccessPath = text("AccessPath");
    choice.AccessPass = text("AccessPass");
    choice.SQLDB = text("SQLDB");
    choice.SQLCATALOG = text("SQLCATALOG");
    choice.SQLUSER = text("SQLUSER");
    choice.SQLPASS = text("SQLPASS");
    choice.RutaLogo = text("RutaLogo");
    return choice;
}

std::optional<DatabaseChoice> ConfigStore::readChoice() const
{
    return selectOne(QStringLiteral("ID = 1"));
}

std::optional<DatabaseChoice> ConfigStore::accessRow() const
{
    return selectOne(QStringLiteral("ACCESS <> 0"));
}

std::optional<DatabaseChoice> ConfigStore::postgresRow() const
{
    return selectOne(QStringLiteral("SQLSERVER <> 0"));
}

bool ConfigStore::writeAccessPath(const QString& path) const
{
    // The subquery picks the same row accessRow returns, the lowest-ID ACCESS row. With no such
    // row nothing is updated and the result is false.
    QSqlQuery query =
        runSql(m_db,
               QStringLiteral("UPDATE BASEDATOS SET AccessPath = :path WHERE ID = "
                              "(SELECT ID FROM BASEDATOS WHERE ACCESS <> 0 ORDER BY ID LIMIT 1)"),
               {{QStringLiteral("path"), path}});
    return query.numRowsAffected() > 0;
}

bool ConfigStore::writeLogoPath(const QString& path) const
{
    QSqlQuery query = runSql(m_db, QStringLiteral("UPDATE BASEDATOS SET RutaLogo = :path WHERE ID = 1"),
                             {{QStringLiteral("path"), path}});
    return query.numRowsAffected() > 0;
}

void ConfigStore::clearStoredServerPassword() const
{
    // Clears SQLPASS in every row, not only one.
    runSql(m_db, QStringLiteral("UPDATE BASEDATOS SET SQLPASS = NULL"));
}

std::optional<DatabaseChoice> ConfigStore::firstRow() const
{
    // Matches every row, so this is the lowest ID, which need not be 1.
    return selectOne(QStringLiteral("1 = 1"));
}

void ConfigStore::saveChoice(const DatabaseChoice& choice) const
{
    // SQLPASS, AccessPass and RutaLogo are not in the map, so the update keeps their stored
    // values.
    const QVariantMap values{{QStringLiteral("access"), choice.ACCESS ? 1 : 0},
                             {QStringLiteral("sqlServer"), choice.SQLSERVER ? 1 : 0},
                             {QStringLiteral("accessPath"), choice.AccessPath},
                             {QStringLiteral("sqlDb"), choice.SQLDB},
                             {QStringLiteral("sqlCatalog"), choice.SQLCATALOG},
                             {QStringLiteral("sqlUser"), choice.SQLUSER}};
    // A table without its seed row gets it back rather than losing the save.
    if (!scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM BASEDATOS")).toInt())
        runSql(m_db, QStringLiteral("INSERT INTO BASEDATOS (ID, ACCESS, SQLSERVER) VALUES (1, 0, 0)"));
    // Targets the lowest-ID row, the one firstRow returns. After the seed insert, that row is ID
    // 1.
    runSql(m_db,
           QStringLiteral(
               "UPDATE BASEDATOS SET ACCESS = :access, SQLSERVER = :sqlServer, AccessPath = :accessPath, "
               "SQLDB = :sqlDb, SQLCATALOG = :sqlCatalog, SQLUSER = :sqlUser "
               "WHERE ID = (SELECT ID FROM BASEDATOS ORDER BY ID LIMIT 1)"),
           values);
}

} // namespace kavuro
