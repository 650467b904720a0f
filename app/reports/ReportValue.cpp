/*
 * Turns report cells into text. ReportValue::money and ReportValue::text read the variant
 * directly, and formatValue applies a text box's format. It builds the digit grouping itself
 * through groupedAmount, so every amount is grouped in threes with the locale's separators.
 */
#include "ReportValue.h"

#include <cstdlib>

namespace kavuro::reports {

Money ReportValue::money() const
{
    if (const auto* m = std::get_if<Money>(&m_value))
        return *m;
    if (const auto* n = std::get_if<std::int64_t>(&m_value))
        return Money::fromHundredths(*n * 100);
    return Money();
}

QString ReportValue::text(const QLocale& locale) const
{
    struct Visitor
    {
        const QLocale& locale;
        QString operator()(std::monostate) const { return {}; }
        QString operator()(const QString& s) const { return s; }
        QString operator()(Money m) const { return m.toDecimal().toLocaleString(locale); }
        QString operator()(std::int64_t n) const { return QString::number(n); }
        QString operator()(const QDateTime& d) const
        {
            return locale.toString(d.date(), QLocale::ShortFormat);
        }
    };
    return std::visit(Visitor{locale}, m_value);
}

QString groupedAmount(Money amount, const QLocale& locale)
{
    // Works on the magnitude and leaves the sign to the caller; e.g. -123456789 hundredths gives
    // the whole part "1234567" and 89 cents.
    const std::int64_t magnitude = std::llabs(amount.hundredths());
    const QString whole = QString::number(magnitude / 100);
    QString grouped;
    grouped.reserve(whole.size() + whole.size() / 3 + 4);
    const QString group = locale.groupSeparator();
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // A separator goes before each digit that starts a group of three counted from the right;
        // for "1234567" that is before indexes 1 and 4, giving 1,234,567.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += group;
        grouped += whole[i];
    }
    const int cents = int(magnitude % 100);
    grouped += locale.decimalPoint();
    grouped += QChar(u'0' + cents / 10);
    grouped += QChar(u'0' + cents % 10);
    return grouped;
}

QString formatValue(const ReportValue& value, ReportFormat format, const QLocale& locale)
{
    if (value.isNull())
        return {};
    switch (format) {
    case ReportFormat::None:
        break;
    case ReportFormat::Currency:
    case ReportFormat::Number: {
        const Money m = value.money();
        // The sign goes before the symbol, e.g. -$1,234.50 with an English locale.
        const QString sign = m.isNegative() ? QStringLiteral("-") : QString();
        const QString symbol = format == ReportFormat::Currency ? QStringLiteral("$") : QString();
        return sign + symbol + groupedAmount(m, locale);
    }
    case ReportFormat::Date:
        // A Date format on a value that is not a date falls through to its plain text.
        if (const auto* d = std::get_if<QDateTime>(&value.raw()))
            return d->date().toString(QStringLiteral("dd/MM/yyyy"));
        break;
    }
    return value.text(locale);
}

} // namespace kavuro::reports
