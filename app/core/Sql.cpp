/*
 * Runs SQL on a given connection and turns every driver failure into an AppError. TransactionGuard
 * opens a transaction when built and rolls it back when destroyed, unless commit() succeeded
 * first.
 */
#include "Sql.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSql, "kavuro.sql")

namespace kavuro {

QSqlQuery runSql(const QSqlDatabase& db, const QString& sql, const QVariantMap& values)
{
    QSqlQuery query(db);
    // High precision keeps numeric columns exact instead of converting them to doubles, so money
    // read back does not drift.
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // Rows can only be walked once, forward, which lets the driver skip buffering them for
    // scrolling.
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
    // Each map key k fills placeholder :k, so {"id": 5} binds ":id".
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query.bindValue(u':' + it.key(), it.value());
    if (!query.exec())
        throw AppError::fromSql(query.lastError());
    return query;
}

QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantMap& values)
{
    QSqlQuery query = runSql(db, sql, values);
    return query.next() ? query.value(0) : QVariant();
}

TransactionGuard::TransactionGuard(const QSqlDatabase& db, const QString& beginStatement) : m_db(db)
{
    runSql(m_db, beginStatement);
    m_open = true;
}

TransactionGuard::~TransactionGuard()
{
    // After a successful commit there is nothing to undo.
    if (!m_open)
        return;
    QSqlQuery rollback(m_db);
    // A destructor must not throw, so a failed rollback is only logged.
    if (!rollback.exec(QStringLiteral("ROLLBACK")))
        qCWarning(lcSql) << "rollback failed:" << rollback.lastError().text();
}

void TransactionGuard::commit()
{
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("COMMIT")))
        throw AppError::fromSql(query.lastError());
    m_open = false;
}

} // namespace kavuro
