#pragma once

#include <QString>
#include <optional>

namespace kavuro {

// Tells a card reader's burst from a cashier's typing in an amount box. A
// reader types a whole number a few milliseconds a key and ends with Enter;
// a person, even a quick one, takes far longer between keys. Keys whose time
// is not known (made by a program, not a keyboard) never make a burst.
class ReaderBurst
{
public:
    // The longest pause between two keys of a reader, and the fewest keys
    // (a card number's shortest) it types before Enter.
    static constexpr qint64 kMaxGapMs = 50;
    static constexpr int kMinKeys = 4;

    // A character typed at `atMs` (nullopt: time not known).
    void typed(const QString& text, std::optional<qint64> atMs);
    // Anything a reader never sends: an editing key, the keypad, a click.
    void interrupted() { m_run.clear(); }
    // Enter at `atMs`: the number the reader typed, when the keys since the
    // last pause came as a reader's. Starts a new run either way.
    std::optional<QString> enter(std::optional<qint64> atMs);

private:
    QString m_run;
    qint64 m_last = 0;
};

} // namespace kavuro
