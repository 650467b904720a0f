#pragma once

#include "BadInputCorpus.h"

#include <QSqlDatabase>
#include <QVariant>
#include <optional>

namespace kavuro::test {

// The stored value of one column of the row with this ID, as the engine
// returns it; an invalid QVariant when there is no such row.
QVariant storedValue(const QSqlDatabase& db, const QString& table, const QString& column, qint64 id,
                     const QString& key = QStringLiteral("ID"));

// The hundredths an amount text means when read plainly: an optional sign,
// digits, and at most one "." or "," with up to `decimals` decimals (rounded
// half away from zero to hundredths). nullopt for anything else (exponents,
// NaN, groups, more decimals, more than 16 whole digits).
std::optional<qint64> plainHundredths(const QString& text, int decimals = 2);

// Compares what an input left behind and records it in the tally. `stored`
// is false when the input was refused (with `message`); then nothing may
// have changed. When stored, only rows of `table` may differ, at most one
// added and one removed (the row as it was), and `readBack` must equal
// `typed`. Returns the fault found, or an empty text.
QString judgeInput(const QString& what, const DatabaseSnapshot& before, const DatabaseSnapshot& after,
                   bool stored, const QString& message, const QString& table, const QVariant& readBack,
                   const QVariant& typed);
// The same where one input writes a row in each of several tables (an
// operation's row and its card's balances).
QString judgeInput(const QString& what, const DatabaseSnapshot& before, const DatabaseSnapshot& after,
                   bool stored, const QString& message, const QStringList& tables, const QVariant& readBack,
                   const QVariant& typed);

} // namespace kavuro::test
