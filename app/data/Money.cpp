#include "Money.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace kavuro {

namespace {

constexpr std::int64_t kMillionthsPerHundredth = Decimal::kScale / 100;

std::int64_t divideRoundingHalfAway(std::int64_t value, std::int64_t divisor)
{
    const std::int64_t quotient = value / divisor;
    const std::int64_t remainder = value % divisor;
    if (std::llabs(remainder) * 2 >= divisor)
        return quotient + (value < 0 ? -1 : 1);
    return quotient;
}

// The value of a digit, -1 for anything else; ASCII first, it is nearly all there is.
int digitAt(QStringView t, qsizetype pos)
{
    const char16_t c = t[pos].unicode();
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    return t[pos].isDigit() ? t[pos].digitValue() : -1;
}

// Parses "[-+]digits[.digits]" with '.' as the only separator into millionths.
std::optional<std::int64_t> parseMillionths(QStringView text)
{
    const QStringView t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    qsizetype pos = 0;
    bool negative = false;
    if (t[0] == u'-' || t[0] == u'+') {
        negative = t[0] == u'-';
        ++pos;
    }
    std::int64_t whole = 0;
    int wholeDigits = 0;
    for (int digit; pos < t.size() && (digit = digitAt(t, pos)) >= 0; ++pos, ++wholeDigits) {
        if (wholeDigits >= 12)
            return std::nullopt; // beyond what NUMERIC(14,2) holds
        whole = whole * 10 + digit;
    }
    std::int64_t fraction = 0;
    int fractionDigits = 0;
    if (pos < t.size() && t[pos] == u'.') {
        for (int digit; ++pos < t.size() && (digit = digitAt(t, pos)) >= 0; ++fractionDigits) {
            if (fractionDigits >= 6)
                return std::nullopt;
            fraction = fraction * 10 + digit;
        }
    }
    if (pos != t.size() || wholeDigits + fractionDigits == 0)
        return std::nullopt;
    for (int i = fractionDigits; i < 6; ++i)
        fraction *= 10;
    const std::int64_t value = whole * Decimal::kScale + fraction;
    return negative ? -value : value;
}

// The plain text holds at most one point.
QString withSeparator(QString plain, const QLocale& locale)
{
    const qsizetype dot = plain.indexOf(u'.');
    if (dot < 0)
        return plain;
    const QString point = locale.decimalPoint();
    if (point.size() == 1)
        plain[dot] = point.at(0);
    else
        plain.replace(dot, 1, point);
    return plain;
}

} // namespace

std::int64_t Decimal::roundedHundredths() const
{
    return divideRoundingHalfAway(m_millionths, kMillionthsPerHundredth);
}

QString Decimal::toPlainString() const
{
    // Built by hand in one buffer: the till formats points on every keystroke and receipt.
    const std::int64_t magnitude = std::llabs(m_millionths);
    char text[32];
    char* end = text;
    if (m_millionths < 0)
        *end++ = '-';
    end = std::to_chars(end, std::end(text) - 7, magnitude / kScale).ptr; // room for ".000000"
    std::int64_t fraction = magnitude % kScale;
    if (fraction != 0) {
        char digits[6];
        for (int i = 5; i >= 0; --i, fraction /= 10)
            digits[i] = char('0' + fraction % 10);
        int shown = 6;
        while (digits[shown - 1] == '0')
            --shown;
        *end++ = '.';
        end = std::copy_n(digits, shown, end);
    }
    return QString::fromLatin1(text, end - text);
}

QString Decimal::toLocaleString(const QLocale& locale) const
{
    return withSeparator(toPlainString(), locale);
}

std::optional<Decimal> Decimal::parse(const QString& text, const QLocale& locale)
{
    QString t = text.trimmed();
    // Only the locale's own decimal separator counts; a group separator is refused.
    if (locale.decimalPoint() != QStringLiteral(".")) {
        if (t.contains(u'.'))
            return std::nullopt;
        t.replace(locale.decimalPoint(), QStringLiteral("."));
    }
    const auto m = parseMillionths(t);
    if (!m)
        return std::nullopt;
    return Decimal(*m);
}

std::optional<Decimal> Money::percentOf(Money percent) const
{
    // hundredths × hundredths ÷ 100 (the percentage) gives millionths; the
    // product of two large values does not fit in 64 bits.
    __extension__ using Wide = __int128; // GCC and Clang both have it
    const Wide product = static_cast<Wide>(m_hundredths) * percent.m_hundredths;
    if (product > std::numeric_limits<std::int64_t>::max() ||
        product < -std::numeric_limits<std::int64_t>::max())
        return std::nullopt;
    return Decimal::fromMillionths(static_cast<std::int64_t>(product));
}

std::optional<Money> Money::storableSum(Money a, Money b)
{
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a.m_hundredths, b.m_hundredths, &sum))
        return std::nullopt;
    const Money result(sum);
    return result.storable() ? std::optional<Money>(result) : std::nullopt;
}

QString Money::format(const QLocale& locale) const
{
    return withSeparator(toSqlString(), locale);
}

QString Money::toSqlString() const
{
    // Built by hand in one buffer: receipts and server writes format several amounts per operation.
    const std::int64_t magnitude = std::llabs(m_hundredths);
    const int cents = int(magnitude % 100);
    char text[32];
    char* end = text;
    if (m_hundredths < 0)
        *end++ = '-';
    end = std::to_chars(end, std::end(text) - 3, magnitude / 100).ptr; // room for ".00"
    *end++ = '.';
    *end++ = char('0' + cents / 10);
    *end++ = char('0' + cents % 10);
    return QString::fromLatin1(text, end - text);
}

Money Money::fromVariant(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return Money();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // The engine rounds every stored amount to hundredths, so the nearest
        // hundredth of the double is the stored value.
        return Money(std::llround(value.toDouble() * 100.0));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Money(value.toLongLong() * 100);
    default:
        break;
    }
    // Stored text is read where it lies, without a copy.
    const auto m = value.typeId() == QMetaType::QString
                       ? parseMillionths(*static_cast<const QString*>(value.constData()))
                       : parseMillionths(value.toString());
    return m ? Money(divideRoundingHalfAway(*m, kMillionthsPerHundredth)) : Money();
}

std::optional<Money> Money::parse(const QString& text, const QLocale& locale)
{
    const auto d = Decimal::parse(text, locale);
    if (!d || !d->isWholeHundredths())
        return std::nullopt;
    return Money(d->roundedHundredths());
}

} // namespace kavuro
