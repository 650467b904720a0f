/*
 * Checks amount text one character at a time. It counts separators and the digits after the first
 * separator, and refuses any other character at once. It then refuses more than one separator,
 * more than two decimals, or an amount the till service says cannot be typed.
 */
#include "AmountBox.h"

#include "Money.h"
#include "TillService.h"

namespace kavuro {

namespace {

bool isSeparator(QChar c)
{
    return c == u'.' || c == u',';
}

} // namespace

std::optional<QString> AmountValidator::refusal(const QString& text)
{
    int separators = 0;
    int decimals = 0;
    for (const QChar c : text) {
        if (isSeparator(c)) {
            ++separators;
            continue;
        }
        // Every digit after a separator counts as a decimal: "12.345" gives one separator and
        // three decimals, and is refused.
        if (separators > 0)
            ++decimals;
        if (c < u'0' || c > u'9')
            return QStringLiteral("«%1» no va en una cantidad: escriba solo números y un punto o una coma "
                                  "para los centavos.")
                .arg(c);
    }
    if (separators > 1)
        return QStringLiteral("Una cantidad lleva un solo punto o coma, el de los centavos; no escriba "
                              "separador de miles.");
    // "1.234" is a thousand to some and one point two three to others: neither guessed.
    if (decimals > 2)
        return QStringLiteral("Una cantidad lleva a lo más dos decimales, los centavos; no escriba "
                              "separador de miles.");
    if (!TillService::amountTypable(text))
        return QStringLiteral("La cantidad es mayor que el máximo que se puede guardar (%1).")
            .arg(Money::max().format(QLocale()));
    return std::nullopt;
}

QValidator::State AmountValidator::validate(QString& input, int&) const
{
    const auto refused = refusal(input);
    if (!refused)
        return Acceptable;
    // The refusal is kept in a mutable member so that the const validate can record why. Invalid
    // makes the box refuse the edit.
    m_lastRefusal = *refused;
    return Invalid;
}

} // namespace kavuro
