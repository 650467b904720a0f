#include "Sql.h"

#include "Product.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSqlDriver>
#include <memory>

Q_LOGGING_CATEGORY(lcSql, "kavuro.sql")

namespace kavuro {

bool isStorableText(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isNull())
            return false;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            return false;
    }
    return true;
}

namespace {

// Refused before the driver sees it, so both engines answer alike.
void bindValues(QSqlQuery& query, const QVariantMap& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString && !isStorableText(it.value().toString()))
            throw AppError(kUnstorableTextError,
                           QStringLiteral("El texto contiene caracteres que no se pueden guardar."),
                           ownErrorSource());
        query.bindValue(u':' + it.key(), it.value());
    }
}

} // namespace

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
    bindValues(query, values);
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
        // These statements answer a row or a few: on the server engine the whole
        // answer in one piece costs less than a forward-only query's row-by-row mode.
        prepared->setForwardOnly(db.driver()->dbmsType() != QSqlDriver::PostgreSQL);
        if (!prepared->prepare(sql)) {
            const QSqlError error = prepared->lastError();
            queries.remove(sql);
            throw AppError::fromSql(error);
        }
        query = std::move(prepared);
    }
    query->finish();
    bindValues(*query, values);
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
