#pragma once

#include <QString>
#include <QValidator>
#include <optional>

namespace kavuro {

// What an amount box of the till takes as it is typed: digits and one
// decimal point or comma with at most two decimals, nothing past what a
// money column holds. A sign,
// a letter or a thousands separator is refused at the keystroke, never
// dropped later, and the refusal says why (lastRefusal()).
class AmountValidator final : public QValidator
{
public:
    using QValidator::QValidator;

    State validate(QString& input, int& position) const override;
    // Why this text cannot stand in an amount box; nullopt when it can.
    static std::optional<QString> refusal(const QString& text);
    const QString& lastRefusal() const { return m_lastRefusal; }

private:
    mutable QString m_lastRefusal;
};

} // namespace kavuro
