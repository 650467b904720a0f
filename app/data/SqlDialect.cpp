/*
 * Builds the SQL fragments and bound values that differ between the file engine (SQLite) and the
 * server engine (PostgreSQL), one final class per engine behind the SqlDialect interface.
 * SqlDialect::of hands out one shared instance of each. Callers splice the returned fragments into
 * their statements, so a `date`, `months` or `column` argument goes in as raw SQL text and is not
 * bound. Both engines bind date-times as text in one format.
 */
#include "SqlDialect.h"

namespace kavuro {

namespace {

// Both dialects' dateTimeValue use this format. It is zero-padded and puts the largest unit first,
// so plain text comparison orders values by time: month "03" sorts before "11".
const QString kStoredDateFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// SQLite: dates are ISO texts "yyyy-MM-dd HH:mm:ss" (they sort and compare as
// dates), money is NUMERIC rounded to hundredths on every write.
class SqliteDialect final : public SqlDialect
{
public:
    Engine engine() const override { return Engine::Sqlite; }
    QString driverName() const override { return QStringLiteral("QSQLITE"); }
    QString mainSchemaResource() const override { return QStringLiteral(":/schema/main-sqlite.sql"); }
    QString currentTimestamp() const override
    {
        // 'localtime' gives wall-clock time and the format matches kStoredDateFormat, so
        // timestamps set by the database compare correctly with bound values.
        return QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')");
    }
    QString addMonths(const QString& months, const QString& date) const override
    {
        // %1 is `months` and %2 is `date`. The parentheses let `months` be a placeholder or an
        // expression: "-3" concatenates to the modifier "-3 months".
        return QStringLiteral("datetime(%2, (%1) || ' months')").arg(months, date);
    }
    QString yearOf(const QString& date) const override
    {
        // strftime returns zero-padded text such as "07". The CAST turns it into 7, so it compares
        // with integers.
        return QStringLiteral("CAST(strftime('%Y', %1) AS INTEGER)").arg(date);
    }
    QString dayOf(const QString& date) const override
    {
        return QStringLiteral("CAST(strftime('%d', %1) AS INTEGER)").arg(date);
    }
    QString monthOf(const QString& date) const override
    {
        return QStringLiteral("CAST(strftime('%m', %1) AS INTEGER)").arg(date);
    }
    QString addMoney(const QString& column, const QString& placeholder) const override
    {
        // Rounding to hundredths on every write keeps binary fractions from piling up: 0.1 + 0.2
        // is stored as 0.3.
        return QStringLiteral("ROUND(%1 + %2, 2)").arg(column, placeholder);
    }
    QString countTablesQuery() const override
    {
        // Skips SQLite's internal tables, so a fresh file counts 0.
        return QStringLiteral(
            "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    }
    QVariant dateTimeValue(const QDateTime& value) const override
    {
        return value.toString(kStoredDateFormat);
    }
    // The value is kept in hundredths: 1234 binds as 12.34. The ROUND in addMoney absorbs the
    // double's binary error.
    QVariant moneyValue(Money value) const override { return double(value.hundredths()) / 100.0; }
    // SQLite has no boolean type, so the value is bound as the integer 1 or 0.
    QVariant boolValue(bool value) const override { return value ? 1 : 0; }
};

class PostgresDialect final : public SqlDialect
{
public:
    Engine engine() const override { return Engine::Postgres; }
    QString driverName() const override { return QStringLiteral("QPSQL"); }
    QString mainSchemaResource() const override { return QStringLiteral(":/schema/main-postgres.sql"); }
    // The precision 0 drops fractional seconds, matching the second precision used on SQLite.
    QString currentTimestamp() const override { return QStringLiteral("LOCALTIMESTAMP(0)"); }
    QString addMonths(const QString& months, const QString& date) const override
    {
        // Multiplying the interval by `months` accepts a placeholder and negative counts.
        return QStringLiteral("(%2 + (%1) * INTERVAL '1 month')").arg(months, date);
    }
    QString yearOf(const QString& date) const override
    {
        // The CAST makes EXTRACT's numeric result an integer, as on SQLite.
        return QStringLiteral("CAST(EXTRACT(YEAR FROM %1) AS INTEGER)").arg(date);
    }
    QString dayOf(const QString& date) const override
    {
        return QStringLiteral("CAST(EXTRACT(DAY FROM %1) AS INTEGER)").arg(date);
    }
    QString monthOf(const QString& date) const override
    {
        return QStringLiteral("CAST(EXTRACT(MONTH FROM %1) AS INTEGER)").arg(date);
    }
    QString addMoney(const QString& column, const QString& placeholder) const override
    {
        // The bound amount arrives as text. Casting it to NUMERIC(14,2) keeps the sum in exact
        // decimals, so no ROUND is needed.
        return QStringLiteral("%1 + CAST(%2 AS NUMERIC(14,2))").arg(column, placeholder);
    }
    QString countTablesQuery() const override
    {
        // Counts only tables in the connection's current schema, so system catalogs never count.
        return QStringLiteral(
            "SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema()");
    }
    QVariant dateTimeValue(const QDateTime& value) const override
    {
        return value.toString(kStoredDateFormat);
    }
    // Text keeps the value exact on its way into NUMERIC.
    QVariant moneyValue(Money value) const override { return value.toSqlString(); }
    QVariant boolValue(bool value) const override { return value; }
};

} // namespace

// Engine::Postgres maps to "SQLSERVER"; every other engine maps to "ACCESS".
QString engineName(Engine engine)
{
    return engine == Engine::Postgres ? QStringLiteral("SQLSERVER") : QStringLiteral("ACCESS");
}

// The function-local statics are built once on the first call, and the returned references stay
// valid for the rest of the program. Any engine other than Postgres gets the SQLite dialect.
const SqlDialect& SqlDialect::of(Engine engine)
{
    static const SqliteDialect sqlite;
    static const PostgresDialect postgres;
    if (engine == Engine::Postgres)
        return postgres;
    return sqlite;
}

} // namespace kavuro
