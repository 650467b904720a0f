#pragma once

#include "Money.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstdint>
#include <variant>

namespace kavuro::reports {

// One cell of a report's row set. Amounts and points are whole hundredths
// from the moment they leave the database, so every sum is exact.
class ReportValue
{
public:
    ReportValue() = default;
    ReportValue(QString text) : m_value(std::move(text)) {}
    ReportValue(Money money) : m_value(money) {}
    ReportValue(std::int64_t number) : m_value(number) {}
    ReportValue(QDateTime when) : m_value(std::move(when)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    bool isMoney() const { return std::holds_alternative<Money>(m_value); }
    // Money as is, a whole number as hundredths, anything else zero.
    Money money() const;
    // The value's text without a format: numbers in the locale's form, dates
    // in the short date form.
    QString text(const QLocale& locale) const;
    const auto& raw() const { return m_value; }

    friend bool operator==(const ReportValue&, const ReportValue&) = default;

private:
    std::variant<std::monostate, QString, Money, std::int64_t, QDateTime> m_value;
};

// The formats a text box may carry.
enum class ReportFormat
{
    None,
    Currency, // "$#,##0.00"
    Number,   // "#,##0.00"
    Date,     // "dd/mm/yyyy"
};

// The format's text of a value; grouping is built here, never taken from
// QLocale (whose es_ES grouping skips four-digit numbers).
QString formatValue(const ReportValue& value, ReportFormat format, const QLocale& locale);

// "1,234,567.89" with the locale's separators.
QString groupedAmount(Money amount, const QLocale& locale);

} // namespace kavuro::reports
