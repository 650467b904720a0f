// Amounts as typed in the till, the user limits and the company percentage:
// whatever the text, parsing never overflows, and a value read back from its
// own text form is the same value.
#include "CompanyService.h"
#include "FuzzText.h"
#include "Money.h"
#include "TillService.h"

#include <QLocale>

using namespace kavuro;

namespace {

// es_MX and es_ES use opposite decimal separators, and C is added as well, so the same text is
// read under each convention.
const QLocale kLocales[] = {QLocale(QStringLiteral("es_MX")), QLocale(QStringLiteral("es_ES")), QLocale::c()};

void decimalRoundTrip(const QString& text, const QLocale& locale)
{
    const auto d = Decimal::parse(text, locale);
    if (!d)
        return;
    // The locale's own text form for the Decimal must parse back to an equal Decimal.
    const auto again = Decimal::parse(d->toLocaleString(locale), locale);
    fuzz::check(again && *again == *d, "Decimal no se relee igual", text.toUtf8());
    (void)d->roundedHundredths();
}

void moneyRoundTrip(const QString& text, const QLocale& locale)
{
    const auto m = Money::parse(text, locale);
    if (!m)
        return;
    // Only storable values must round-trip; larger parsed values end the check here.
    if (!m->storable())
        return;
    const auto again = Money::parse(m->format(locale), locale);
    fuzz::check(again && *again == *m, "Money no se relee igual", text.toUtf8());
    // The SQL text goes back through fromVariant as a string QVariant and must give the same
    // Money.
    fuzz::check(Money::fromVariant(m->toSqlString()) == *m, "Money no se relee de su texto SQL",
                text.toUtf8());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The whole input is a single text, since a count of one leaves every byte, including 0xFF, in
    // that text.
    const QString text = fuzz::texts(data, size, 1).front();
    const auto till = TillService::parseAmount(text);
    (void)TillService::amountTypable(text);
    if (till) {
        // A till amount's plain text must parse back to the same amount.
        const auto again = TillService::parseAmount(till->toPlainString());
        fuzz::check(again && *again == *till, "importe de caja no se relee igual", text.toUtf8());
        const Money rounded = Money::fromDecimal(*till);
        (void)rounded.percentOf(Money::fromHundredths(500));
    }
    for (const QLocale& locale : kLocales) {
        decimalRoundTrip(text, locale);
        moneyRoundTrip(text, locale);
        // Any percentage accepted in any locale must lie between 0 and 10000 hundredths, which is
        // 0 to 100 percent.
        if (const auto percent = CompanyService::parsePercent(text, locale))
            fuzz::check(!percent->isNegative() && percent->hundredths() <= 10000,
                        "porcentaje fuera de 0..100", text.toUtf8());
    }
    (void)Money::fromVariant(text);
    // Returns 0 for every input; broken properties abort inside fuzz::check instead.
    return 0;
}
