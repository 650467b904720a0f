#include "Sql.h"

#include "NativeStatement.h"
#include "Product.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSqlDriver>
#include <memory>
#include <unordered_map>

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
void checkStorable(const QVariantMap& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.value().typeId() == QMetaType::QString && !isStorableText(it.value().toString()))
            throw AppError(kUnstorableTextError,
                           QStringLiteral("El texto contiene caracteres que no se pueden guardar."),
                           ownErrorSource());
}

void bindValues(QSqlQuery& query, const QVariantMap& values)
{
    checkStorable(values);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        query.bindValue(u':' + it.key(), it.value());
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

// One statement of a connection: run natively where the engine allows, else
// (or for a run whose values only the driver binds) through the Qt driver.
struct PreparedStatement
{
    std::unique_ptr<QSqlQuery> native;
    NativeStatement* statement = nullptr; // native's result
    std::unique_ptr<QSqlQuery> qt;
    bool triedNative = false;
};

// The statements of a till operation are long and run often: hashing their
// length and tail is enough to tell them apart, the comparison does the rest.
struct StatementTextHash
{
    size_t operator()(const QString& sql) const noexcept
    {
        return qHash(QStringView(sql).right(24)) ^ size_t(sql.size());
    }
};

using PreparedQueries = std::unordered_map<QString, PreparedStatement, StatementTextHash>;

std::unordered_map<QString, PreparedQueries>& preparedByConnection()
{
    static std::unordered_map<QString, PreparedQueries> cache;
    return cache;
}

QSqlQuery& runThroughDriver(const QSqlDatabase& db, const QString& sql, const QVariantMap& values,
                            std::unique_ptr<QSqlQuery>& query)
{
    if (!query) {
        auto prepared = std::make_unique<QSqlQuery>(db);
        prepared->setNumericalPrecisionPolicy(QSql::HighPrecision);
        // These statements answer a row or a few: on the server engine the whole
        // answer in one piece costs less than a forward-only query's row-by-row mode.
        prepared->setForwardOnly(db.driver()->dbmsType() != QSqlDriver::PostgreSQL);
        if (!prepared->prepare(sql))
            throw AppError::fromSql(prepared->lastError());
        query = std::move(prepared);
    }
    query->finish();
    bindValues(*query, values);
    if (!query->exec())
        throw AppError::fromSql(query->lastError());
    return *query;
}

} // namespace

QSqlQuery& runPrepared(const QSqlDatabase& db, const QString& sql, const QVariantMap& values)
{
    PreparedStatement& prepared = preparedByConnection()[db.connectionName()][sql];
    if (!prepared.triedNative) {
        prepared.native = NativeStatement::prepare(db, sql, &prepared.statement);
        prepared.triedNative = true;
    }
    if (prepared.statement) {
        checkStorable(values);
        if (prepared.statement->run(values))
            return *prepared.native;
    }
    return runThroughDriver(db, sql, values, prepared.qt);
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
    preparedByConnection().erase(connectionName);
}

QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantMap& values)
{
    QSqlQuery query = runSql(db, sql, values);
    return query.next() ? query.value(0) : QVariant();
}

TransactionGuard::TransactionGuard(const QSqlDatabase& db, const SqlDialect& dialect)
    : m_db(db), m_prepared(dialect.preparesTransactionControl() || NativeStatement::available(db))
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
