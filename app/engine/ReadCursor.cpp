/*
 * Runs one read statement on a connection cloned from the source and hands out its rows one at a
 * time. The constructor sets everything up through open(), and close() undoes it both when the
 * constructor fails and in the destructor.
 */
#include "ReadCursor.h"

#include "AppError.h"
#include "Sql.h"

#include <QSqlError>

namespace kavuro {

ReadCursor::ReadCursor(const char* role, const QSqlDatabase& source, Engine engine, const QString& sql,
                       const QVariantMap& values)
    // Unique while the cursor lives, and so its connection.
    : m_connection(QStringLiteral("%1-%2").arg(QLatin1String(role)).arg(quintptr(this), 0, 16))
{
    // A constructor that throws never runs the destructor, so the half-opened connection is
    // removed here before the error goes on.
    try {
        open(source, engine, sql, values);
    } catch (...) {
        close();
        throw;
    }
}

ReadCursor::~ReadCursor()
{
    close();
}

void ReadCursor::open(const QSqlDatabase& source, Engine engine, const QString& sql, const QVariantMap& values)
{
    QSqlDatabase db = QSqlDatabase::cloneDatabase(source, m_connection);
    if (!db.open())
        throw AppError::fromSql(db.lastError());
    if (engine == Engine::Sqlite) {
        // Set before any query on this connection: this read cannot write, and the file is read
        // through a memory map.
        runSql(db, QStringLiteral("PRAGMA query_only=1"));
        runSql(db, QStringLiteral("PRAGMA mmap_size=268435456"));
        runSql(db, QStringLiteral("PRAGMA cache_size=-16000"));
    }
    m_query = std::make_unique<QSqlQuery>(db);
    m_query->setForwardOnly(true);
    // The server's NUMERIC as exact text; SQLite's doubles hold amounts rounded to hundredths when stored.
    if (engine == Engine::Postgres)
        m_query->setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!m_query->prepare(sql))
        throw AppError::fromSql(m_query->lastError());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_query->bindValue(u':' + it.key(), it.value());
    if (!m_query->exec())
        throw AppError::fromSql(m_query->lastError());
}

bool ReadCursor::next()
{
    if (m_query->next())
        return true;
    if (m_query->lastError().isValid())
        throw AppError::fromSql(m_query->lastError());
    // Finished at the end of the rows, so the statement stops holding its result on the
    // connection.
    m_query->finish();
    return false;
}

void ReadCursor::close()
{
    // The query goes first, and db lives only in the inner block, because removeDatabase expects
    // no query or copy still using the connection.
    m_query.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

} // namespace kavuro
