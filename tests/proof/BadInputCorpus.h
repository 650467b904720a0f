#pragma once

#include <QList>
#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace kavuro::test {

// One hostile text and the name its test row carries.
struct BadText
{
    QString name;
    QString text;
};

// Texts a person, a card reader or a paste can put in a box: SQL-meaningful
// characters, a classic injection corpus, a 10,000-character text, control
// characters, emoji and right-to-left text.
QList<BadText> badTexts();

// Amounts as typed: exponents, NaN, infinities, signed zero, both decimal
// separators, 20-digit numbers.
QList<BadText> badAmounts();

// Every row of every table of a database, as text, to compare before and
// after an input: only the intended row may differ.
class DatabaseSnapshot
{
public:
    static DatabaseSnapshot take(const QSqlDatabase& db);
    // "table: +row" / "table: -row" for each row that differs from `before`.
    QStringList changesSince(const DatabaseSnapshot& before) const;
    // The tables that differ from `before`.
    QStringList tablesChangedSince(const DatabaseSnapshot& before) const;

private:
    QMap<QString, QStringList> m_rows; // by table, sorted
};

// True for a message a shop can read: not empty, Spanish, no engine or
// Qt error text in it.
bool isClearSpanishMessage(const QString& message);

// The tally of one test program, printed at the end as
// "PROOF\tBad inputs tried\t<tried>\t<lost>": what was lost is an input that
// was neither stored verbatim nor refused, or a change to another row.
struct BadInputTally
{
    static void tried(int count = 1);
    static void lost();
    static void print();
};

} // namespace kavuro::test
