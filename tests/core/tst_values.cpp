/*
 * Tests exact money handling and the helpers for stored field values. The tests are QTest
 * data-driven: each `_data` slot declares columns and adds named rows, and QTest runs the matching
 * slot once per row, which reads that row through QFETCH. The rows cover locale-aware formatting
 * and parsing of Money, exact percentage products and their rounding to stored hundredths, and
 * reading QVariants from the database. They also cover FieldText, NullIfEmpty and isStorableText
 * on UTF-16 text.
 */
#include "FieldValues.h"
#include "Money.h"
#include "Sql.h"

#include <QTest>

using namespace kavuro;

// Exact money: parsing typed text in the PC's locale, the "0.00" format and
// the exact products the tills compute.
class tst_values : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void format_data();
    void format();
    void parse_data();
    void parse();
    void percentOfIsExact_data();
    void percentOfIsExact();
    void readsStoredValues_data();
    void readsStoredValues();
    void fieldText_data();
    void fieldText();
    void nullIfEmpty();
    void storableText_data();
    void storableText();
};

// The expected text uses the locale's decimal separator but never a group separator. For example,
// 123456789 hundredths formats as 1234567.89 in es_MX and as 1234567,89 in es_ES.
void tst_values::format_data()
{
    QTest::addColumn<qint64>("hundredths");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("zero") << qint64(0) << "es_MX"
                          << "0.00";
    QTest::newRow("cents") << qint64(5) << "es_MX"
                           << "0.05";
    QTest::newRow("negative") << qint64(-3000) << "es_MX"
                              << "-30.00";
    QTest::newRow("no grouping MX") << qint64(123456789) << "es_MX"
                                    << "1234567.89";
    QTest::newRow("comma ES") << qint64(123456789) << "es_ES"
                              << "1234567,89";
    QTest::newRow("small ES") << qint64(1234) << "es_ES"
                              << "12,34";
}

void tst_values::format()
{
    QFETCH(qint64, hundredths);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    // The Money is built from integer hundredths, so no floating value is involved before
    // formatting.
    QCOMPARE(Money::fromHundredths(hundredths).format(QLocale(locale)), expected);
}

// Valid rows give the text scaled to hundredths, so "200" becomes 20000 and ".5" becomes 50.
// Invalid rows carry 0, which parse() never compares.
void tst_values::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("hundredths");
    QTest::newRow("whole") << "200"
                           << "es_MX" << true << qint64(20000);
    QTest::newRow("decimals MX") << "12.34"
                                 << "es_MX" << true << qint64(1234);
    QTest::newRow("decimals ES") << "12,34"
                                 << "es_ES" << true << qint64(1234);
    // In es_ES a point is not the decimal separator, and this row shows it is not taken as a
    // thousands separator either, so "1.234" is refused.
    QTest::newRow("point in ES is refused") << "1.234"
                                            << "es_ES" << false << qint64(0);
    QTest::newRow("leading point") << ".5"
                                   << "es_MX" << true << qint64(50);
    QTest::newRow("blanks around") << " 7.10 "
                                   << "es_MX" << true << qint64(710);
    QTest::newRow("negative") << "-30"
                              << "es_MX" << true << qint64(-3000);
    // A third decimal that is not zero is refused rather than rounded. The next row shows that
    // trailing zeros are accepted, so "1.500" gives 150.
    QTest::newRow("three decimals") << "0.004"
                                    << "es_MX" << false << qint64(0);
    QTest::newRow("trailing zero decimals") << "1.500"
                                            << "es_MX" << true << qint64(150);
    QTest::newRow("letters") << "12a"
                             << "es_MX" << false << qint64(0);
    QTest::newRow("empty") << ""
                           << "es_MX" << false << qint64(0);
    QTest::newRow("sign only") << "-"
                               << "es_MX" << false << qint64(0);
    // This value's hundredths, 9,999,999,999,999,900, would still fit in qint64, so the refusal
    // comes from a narrower bound in Money::parse.
    QTest::newRow("too large") << "99999999999999"
                               << "es_MX" << false << qint64(0);
}

void tst_values::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, locale);
    QFETCH(bool, valid);
    QFETCH(qint64, hundredths);
    const auto money = Money::parse(text, QLocale(locale));
    // Validity is compared first, and the value is read only for valid rows, because invalid rows
    // yield no value to dereference.
    QCOMPARE(money.has_value(), valid);
    if (valid)
        QCOMPARE(money->hundredths(), hundredths);
}

// The exact column is the full decimal amount times percent / 100. The stored column is that value
// rounded to two decimals, with halves rounded away from zero. For example, 12.34 at 5 gives
// 0.617, which is stored as 0.62.
void tst_values::percentOfIsExact_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("exact");
    QTest::addColumn<QString>("stored");
    QTest::newRow("200 at 5") << "200"
                              << "5"
                              << "10"
                              << "10.00";
    QTest::newRow("12.34 at 5") << "12.34"
                                << "5"
                                << "0.617"
                                << "0.62";
    QTest::newRow("half rounds away from zero") << "0.5"
                                                << "1"
                                                << "0.005"
                                                << "0.01";
    QTest::newRow("negative half") << "-0.5"
                                   << "1"
                                   << "-0.005"
                                   << "-0.01";
    // Here 0.1 × 3 / 100 is exactly 0.003, which rounds down to 0.00. The row name records the
    // slightly larger result that binary doubles produce.
    QTest::newRow("0.1 at 3 (binary float gives 0.0030000000000000005)") << "0.1"
                                                                         << "3"
                                                                         << "0.003"
                                                                         << "0.00";
    QTest::newRow("fractional percent") << "1000"
                                        << "2.5"
                                        << "25"
                                        << "25.00";
    QTest::newRow("largest amount at 100") << "999999999999.99"
                                           << "100"
                                           << "999999999999.99"
                                           << "999999999999.99";
    // The product 4999999999999.95 is exact, but its SQL text has 16 characters, so
    // percentOfIsExact expects storable() to be false for it.
    QTest::newRow("beyond a money column") << "999999999999.99"
                                           << "500"
                                           << "4999999999999.95"
                                           << "4999999999999.95";
    // Empty strings mark the case where percentOf returns no value instead of a product.
    QTest::newRow("beyond 64 bits") << "999999999999.99"
                                    << "1000"
                                    << ""
                                    << "";
}

void tst_values::percentOfIsExact()
{
    QFETCH(QString, amount);
    QFETCH(QString, percent);
    QFETCH(QString, exact);
    QFETCH(QString, stored);
    const QLocale c(QLocale::C);
    // Both operands are parsed in the C locale, so "." is always the decimal point. Every row
    // holds valid text, which makes dereferencing the parse results sound here.
    const auto product = Money::parse(amount, c)->percentOf(*Money::parse(percent, c));
    if (exact.isEmpty()) {
        QVERIFY(!product); // beyond 64 bits: refused, never wrapped round
        return;
    }
    QVERIFY(product);
    QCOMPARE(product->toPlainString(), exact);
    // fromDecimal rounds the exact product to hundredths, and toSqlString writes it with a point
    // and two decimals.
    QCOMPARE(Money::fromDecimal(*product).toSqlString(), stored);
    // Storable is expected exactly when the SQL text has at most 15 characters. For example,
    // "999999999999.99" (15 characters) passes and "4999999999999.95" (16) does not.
    QCOMPARE(Money::fromDecimal(*product).storable(), stored.size() <= 15);
}

void tst_values::readsStoredValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<qint64>("hundredths");
    QTest::newRow("null") << QVariant() << qint64(0);
    QTest::newRow("numeric text") << QVariant(QStringLiteral("70.00")) << qint64(7000);
    QTest::newRow("text one decimal") << QVariant(QStringLiteral("0.6")) << qint64(60);
    QTest::newRow("double near a cent") << QVariant(0.62) << qint64(62);
    QTest::newRow("double 1.005 stored rounded") << QVariant(1.01) << qint64(101);
    QTest::newRow("integer") << QVariant(120) << qint64(12000);
    QTest::newRow("negative text") << QVariant(QStringLiteral("-50")) << qint64(-5000);
}

void tst_values::readsStoredValues()
{
    QFETCH(QVariant, value);
    QFETCH(qint64, hundredths);
    QCOMPARE(Money::fromVariant(value).hundredths(), hundredths);
}

// Both a typed null QString and an invalid QVariant give empty text. Numbers become their text,
// and surrounding blanks are trimmed.
void tst_values::fieldText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("null") << QVariant(QMetaType::fromType<QString>()) << "";
    QTest::newRow("invalid") << QVariant() << "";
    QTest::newRow("number 5") << QVariant(5) << "5";
    QTest::newRow("blanks") << QVariant(QStringLiteral("  Ana ")) << "Ana";
}

void tst_values::fieldText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(FieldText(value), expected);
}

// Null and empty strings both become a null QVariant. A single blank is kept as it is, with no
// trimming, unlike FieldText.
void tst_values::nullIfEmpty()
{
    QVERIFY(NullIfEmpty(QString()).isNull());
    QVERIFY(NullIfEmpty(QStringLiteral("")).isNull());
    QCOMPARE(NullIfEmpty(QStringLiteral(" ")).toString(), QStringLiteral(" "));
    QVERIFY(!NullIfEmpty(QStringLiteral(" ")).isNull());
}

// Text is refused when it holds a NUL, or any surrogate half that is not directly followed or
// preceded by its partner in high-then-low order. Accented letters and one complete pair pass.
void tst_values::storableText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("storable");
    const QChar high(0xD83D), low(0xDE00); // 😀 in two halves
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("accents") << QStringLiteral("Muñoz Peña, Ávila") << true;
    QTest::newRow("whole pair") << (QStringLiteral("a") + high + low + u'b') << true;
    QTest::newRow("NUL") << QString(QStringLiteral("a") + QChar(0) + u'b') << false;
    QTest::newRow("high half at the end") << (QStringLiteral("a") + high) << false;
    QTest::newRow("low half alone") << (QStringLiteral("a") + low + u'b') << false;
    QTest::newRow("halves swapped") << (QString(low) + high) << false;
    // The first high half has another high half after it instead of a low half, so the text fails
    // even though the last two code units form a whole pair.
    QTest::newRow("two high halves") << (QString(high) + high + low) << false;
}

void tst_values::storableText()
{
    QFETCH(QString, text);
    QFETCH(bool, storable);
    QCOMPARE(isStorableText(text), storable);
}

// Builds a main that uses QCoreApplication only, since none of these tests needs a GUI.
QTEST_GUILESS_MAIN(tst_values)
#include "tst_values.moc"
