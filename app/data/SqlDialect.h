#pragma once

#include "EngineKind.h"
#include "Money.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace kavuro {

QString engineName(Engine engine); // "ACCESS" / "SQLSERVER"

// Everything that differs between the engines, chosen once per connection.
class SqlDialect
{
public:
    virtual ~SqlDialect() = default;

    static const SqlDialect& of(Engine engine);

    virtual Engine engine() const = 0;
    virtual QString driverName() const = 0;
    // Resource path of the main database's schema script.
    virtual QString mainSchemaResource() const = 0;

    // SQL expressions.
    virtual QString currentTimestamp() const = 0;
    virtual QString addMonths(const QString& months, const QString& date) const = 0;
    virtual QString monthOf(const QString& date) const = 0;
    // Year and day of the month of a date, as integers.
    virtual QString yearOf(const QString& date) const = 0;
    virtual QString dayOf(const QString& date) const = 0;
    // Adds a signed amount to a money column, keeping hundredths.
    virtual QString addMoney(const QString& column, const QString& placeholder) const = 0;
    // True when the database holds no table yet.
    virtual QString countTablesQuery() const = 0;

    // Bound values.
    virtual QVariant dateTimeValue(const QDateTime& value) const = 0;
    virtual QVariant moneyValue(Money value) const = 0;
    virtual QVariant boolValue(bool value) const = 0;
};

} // namespace kavuro
