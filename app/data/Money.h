#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

namespace kavuro {

// An exact decimal held as whole millionths. Products such as
// purchase × percentage ÷ 100 stay exact here (12.34 × 5 ÷ 100 = 0.617)
// and are rounded to hundredths only when stored or shown as "0.00".
class Decimal
{
public:
    static constexpr std::int64_t kScale = 1'000'000;

    constexpr Decimal() = default;
    static constexpr Decimal fromMillionths(std::int64_t m) { return Decimal(m); }

    constexpr std::int64_t millionths() const { return m_millionths; }
    constexpr bool isZero() const { return m_millionths == 0; }
    constexpr bool isNegative() const { return m_millionths < 0; }

    // Hundredths, rounding half away from zero.
    std::int64_t roundedHundredths() const;
    // True when the value has no digits beyond the hundredths.
    bool isWholeHundredths() const { return m_millionths % (kScale / 100) == 0; }

    // The value with as many decimals as it needs (at least none), "." as separator.
    QString toPlainString() const;
    QString toLocaleString(const QLocale& locale = QLocale::system()) const;

    // Reads a typed number in the given locale ("12,5" in es_ES, "12.5" in es_MX).
    // Accepts an optional sign, no grouping, up to six decimals.
    static std::optional<Decimal> parse(const QString& text, const QLocale& locale = QLocale::system());

    friend constexpr bool operator==(Decimal, Decimal) = default;
    friend constexpr auto operator<=>(Decimal, Decimal) = default;

private:
    constexpr explicit Decimal(std::int64_t m) : m_millionths(m) {}
    std::int64_t m_millionths = 0;
};

// A money amount or a point count: whole hundredths.
class Money
{
public:
    // The largest magnitude a NUMERIC(14,2) column holds: 999,999,999,999.99.
    static constexpr std::int64_t kMaxHundredths = 99'999'999'999'999;

    constexpr Money() = default;
    static constexpr Money fromHundredths(std::int64_t h) { return Money(h); }
    static constexpr Money max() { return Money(kMaxHundredths); }
    // Rounds half away from zero.
    static Money fromDecimal(Decimal d) { return Money(d.roundedHundredths()); }

    constexpr std::int64_t hundredths() const { return m_hundredths; }
    constexpr bool isZero() const { return m_hundredths == 0; }
    constexpr bool isNegative() const { return m_hundredths < 0; }
    // True when a money column can store the value.
    constexpr bool storable() const
    {
        return m_hundredths >= -kMaxHundredths && m_hundredths <= kMaxHundredths;
    }
    Decimal toDecimal() const { return Decimal::fromMillionths(m_hundredths * (Decimal::kScale / 100)); }

    // this × percent ÷ 100, exact; nullopt when the product is beyond what a Decimal holds.
    std::optional<Decimal> percentOf(Money percent) const;
    // The sum, or nullopt when a money column could not store it.
    static std::optional<Money> storableSum(Money a, Money b);

    // "0.00": two decimals, no grouping, the locale's decimal separator.
    QString format(const QLocale& locale = QLocale::system()) const;
    // "12.34" with a point: the form bound into SQL or stored as text.
    QString toSqlString() const;

    // Reads a value as the database returns it: a number, or its text form
    // (NUMERIC with high precision). Null reads as zero.
    static Money fromVariant(const QVariant& value);
    // Reads typed text; nullopt when it is not a number or has more than two decimals.
    static std::optional<Money> parse(const QString& text, const QLocale& locale = QLocale::system());

    constexpr Money operator+(Money o) const { return Money(m_hundredths + o.m_hundredths); }
    constexpr Money operator-(Money o) const { return Money(m_hundredths - o.m_hundredths); }
    constexpr Money operator-() const { return Money(-m_hundredths); }
    friend constexpr bool operator==(Money, Money) = default;
    friend constexpr auto operator<=>(Money, Money) = default;

private:
    constexpr explicit Money(std::int64_t h) : m_hundredths(h) {}
    std::int64_t m_hundredths = 0;
};

} // namespace kavuro

Q_DECLARE_METATYPE(kavuro::Money)
