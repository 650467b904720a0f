#include "Sql.h"

#include <QHash>
#include <QLoggingCategory>

#include <memory>

Q_LOGGING_CATEGORY(lcSql, "kavuro.sql")

namespace kavuro {

QSqlQuery runSql(const QSqlDatabase& db, const QString& sql, const QVariantMap& values)
{
    QSqlQuery query(db);
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    query.setForwardOnly(true);
    // Statements without values run directly: the server engine cannot
    // prepare DDL or transaction control.
    if (values.isEmpty()) {
        if (!query.exec(sql))
            throw AppError::fromSql(query.lastError());
        return query;
    }
    if (!query.prepare(sql))
        throw AppError::fromSql(query.lastError());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query.bindValue(u':' + it.key(), it.value());
    if (!query.exec())
        throw AppError::fromSql(query.lastError());
    return query;
}

namespace {

using PreparedQueries = QHash<QString, std::shared_ptr<QSqlQuery>>;

QHash<QString, PreparedQueries>& preparedByConnection()
{
    static QHash<QString, PreparedQueries> cache;
    return cache;
}

} // namespace

QSqlQuery& runPrepared(const QSqlDatabase& db, const QString& sql, const QVariantMap& values)
{
    auto& queries = preparedByConnection()[db.connectionName()];
    auto& query = queries[sql];
    if (!query) {
        auto prepared = std::make_shared<QSqlQuery>(db);
        prepared->setNumericalPrecisionPolicy(QSql::HighPrecision);
        prepared->setForwardOnly(true);
        if (!prepared->prepare(sql)) {
            const QSqlError error = prepared->lastError();
            queries.remove(sql);
            throw AppError::fromSql(error);
        }
        query = std::move(prepared);
    }
    query->finish();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query->bindValue(u':' + it.key(), it.value());
    if (!query->exec())
        throw AppError::fromSql(query->lastError());
    return *query;
}

qint64 insertReturningKey(const QSqlDatabase& db, const QString& sql, const QVariantMap& values)
{
    QSqlQuery& query = runPrepared(db, sql, values);
    if (!query.next())
        throw AppError::fromSql(query.lastError());
    const qint64 key = query.value(0).toLongLong();
    query.finish(); // an open statement would keep the transaction from committing
    return key;
}

void releasePreparedQueries(const QString& connectionName)
{
    preparedByConnection().remove(connectionName);
}

QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantMap& values)
{
    QSqlQuery query = runSql(db, sql, values);
    return query.next() ? query.value(0) : QVariant();
}

TransactionGuard::TransactionGuard(const QSqlDatabase& db, const SqlDialect& dialect)
    : m_db(db), m_prepared(dialect.preparesTransactionControl())
{
    run(dialect.beginWrite());
    m_open = true;
}

TransactionGuard::~TransactionGuard()
{
    if (!m_open)
        return;
    try {
        run(QStringLiteral("ROLLBACK"));
    } catch (const AppError& e) {
        qCWarning(lcSql) << "rollback failed:" << e.description();
    }
}

void TransactionGuard::commit()
{
    run(QStringLiteral("COMMIT"));
    m_open = false;
}

void TransactionGuard::run(const QString& statement)
{
    if (m_prepared)
        runPrepared(m_db, statement, {}).finish();
    else
        runSql(m_db, statement);
}

} // namespace kavuro
