/*
 * Helpers for proof tests that feed in hostile input. One reads a stored column back, one reads an
 * amount text the plain way for comparison with what the program stored, and one judges a single
 * attempt from database snapshots taken before and after. judgeInput adds one to the shared
 * tally's tried count on every call, and one to its lost count when it finds a fault, so each
 * input must be judged exactly once.
 */
#include "BadInputChecks.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace kavuro::test {

QVariant storedValue(const QSqlDatabase& db, const QString& table, const QString& column, qint64 id,
                     const QString& key)
{
    QSqlQuery query(db);
    // Only the ID is bound. Column, table and key go into the SQL text as they are, so they must
    // be plain identifiers chosen by the test.
    query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :id").arg(column, table, key));
    query.bindValue(QStringLiteral(":id"), id);
    if (!query.exec() || !query.next())
        return {};
    // A NULL reads back as an empty QString, so it equals an empty typed text. A missing row stays
    // an invalid QVariant, which equals neither.
    return query.isNull(0) ? QVariant(QString()) : query.value(0);
}

std::optional<qint64> plainHundredths(const QString& text, int decimals)
{
    // Any script's decimal digits count as digits.
    static const QRegularExpression shape(QStringLiteral("^\\s*([+-]?)(\\d{1,16})(?:[.,](\\d{0,6}))?\\s*$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    const auto match = shape.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [](const QString& digits) {
        qint64 value = 0;
        for (const QChar c : digits)
            value = value * 10 + c.digitValue();
        return value;
    };
    // Checked before rounding: with the default of 2, "0.005" is refused rather than rounded.
    if (match.captured(3).size() > decimals)
        return std::nullopt;
    const qint64 whole = number(match.captured(2));
    const qint64 millionths = number(match.captured(3).leftJustified(6, u'0'));
    // Decimals are padded to millionths and rounded to hundredths. For "0.005" with 3 decimals:
    // "005000" is 5000, and (5000 + 5000) / 10000 = 1. The 16-digit cap keeps whole * 100 below
    // 10^18, inside qint64.
    const qint64 value = whole * 100 + (millionths + 5'000) / 10'000;
    // The sign is applied after rounding, so rounding goes away from zero and "-0" gives 0.
    return match.captured(1) == u'-' ? -value : value;
}

QString judgeInput(const QString& what, const DatabaseSnapshot& before, const DatabaseSnapshot& after,
                   bool stored, const QString& message, const QString& table, const QVariant& readBack,
                   const QVariant& typed)
{
    return judgeInput(what, before, after, stored, message, QStringList{table}, readBack, typed);
}

QString judgeInput(const QString& what, const DatabaseSnapshot& before, const DatabaseSnapshot& after,
                   bool stored, const QString& message, const QStringList& tables, const QVariant& readBack,
                   const QVariant& typed)
{
    // Counted before judging, so every attempt is tried whatever the outcome.
    BadInputTally::tried();
    QString fault;
    const QStringList changes = after.changesSince(before);
    if (!stored) {
        // A refusal with an unclear message is reported as that alone; changes are only looked at
        // when the message passes.
        if (!isClearSpanishMessage(message))
            fault = QStringLiteral("refused without a clear message: \"%1\"").arg(message);
        else if (!changes.isEmpty())
            fault = QStringLiteral("refused, yet changed: %1").arg(changes.join(u'\n'));
    } else {
        // Each intended table gains one row and loses at most the one it replaced.
        bool onlyIntended = true;
        for (const QString& changed : after.tablesChangedSince(before)) {
            const auto count = [&](const QString& sign) {
                return std::count_if(changes.begin(), changes.end(),
                                     [&](const QString& c) { return c.startsWith(changed + sign); });
            };
            const bool intended = std::any_of(tables.begin(), tables.end(),
                                              [&](const QString& t) { return t.toLower() == changed; });
            // An insert shows as one added row and an update as one added plus one removed. A
            // table that changed with no added row, or with two, fails.
            onlyIntended = onlyIntended && intended && count(QStringLiteral(": +")) == 1 &&
                           count(QStringLiteral(": -")) <= 1;
        }
        if (!onlyIntended)
            fault = QStringLiteral("stored, but other rows changed: %1").arg(changes.join(u'\n'));
        else if (readBack != typed)
            fault = QStringLiteral("stored as \"%1\"").arg(readBack.toString().left(80));
    }
    if (fault.isEmpty())
        return {};
    BadInputTally::lost();
    return what + QStringLiteral(": ") + fault;
}

} // namespace kavuro::test
