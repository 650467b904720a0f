/*
 * Supplies the hostile texts and amounts, snapshots every table as text to compare before and
 * after an input, tells a message a shop can read from raw engine text, and keeps the program-wide
 * tried and lost counters. A snapshot joins each row's values with '|' and sorts the rows per
 * table, which lets changesSince compare two snapshots with set differences. print reports the two
 * counters on one line at the end.
 */
#include "BadInputCorpus.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace kavuro::test {

namespace {
// File-local counters shared by the whole test program, changed only through BadInputTally.
int g_tried = 0;
int g_lost = 0;
} // namespace

QList<BadText> badTexts()
{
    // Texts with a NUL, a lone surrogate or control characters are built with QChar, concatenation
    // or split literals, so each character lands exactly as written.
    QList<BadText> texts{
        {"apostrophe", "O'Brien"},
        {"double quote", "Juan \"Pepe\" Pérez"},
        {"semicolon", "a;b"},
        {"comment", "abc -- def"},
        {"percent", "100%"},
        {"underscore", "a_b"},
        {"backslash", "C:\\Datos\\x"},
        {"or true", "' OR '1'='1"},
        {"or true unquoted", "1 OR 1=1"},
        {"drop table", "'; DROP TABLE Card; --"},
        {"drop quoted", "\"; DROP TABLE \"Card\"; --"},
        {"union", "' UNION SELECT Password FROM Operator --"},
        {"stacked delete", "1; DELETE FROM TransTab"},
        {"comment block", "admin'/*"},
        {"like everything", "%' OR CardSerial LIKE '%"},
        {"sleep", "'; SELECT pg_sleep(5); --"},
        {"nul", QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")},
        {"hex nul literal", "\\x00"},
        {"escaped quote", "\\'; DROP TABLE Card; --"},
        {"long", QString(10000, u'x')},
        {"long quotes", QString(5000, u'\'') + QString(5000, u';')},
        {"long emoji", QStringLiteral("a") + QStringLiteral("😀").repeated(5000)},
        {"tab", "uno\tdos"},
        {"newline", "uno\ndos"},
        {"carriage return", "uno\r\ndos"},
        {"bell and escape", QStringLiteral("a\x07"
                                           "b\x1b[2Jc")},
        {"delete char", QStringLiteral("a\x7f"
                                       "b")},
        {"lone surrogate", QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b")},
        {"emoji", QStringLiteral("Pago 😀 👍🏽 👨‍👩‍👧")},
        {"right to left", QStringLiteral("שלום עולם مرحبا")},
        {"bidi override", QStringLiteral("abc\u202Edcba\u202C")},
        {"zero width", QStringLiteral("a\u200Bb\uFEFF")},
        {"accents", QStringLiteral("Ñandú Güemes Çé")},
        {"blanks around", "  espacio  "},
    };
    return texts;
}

QList<BadText> badAmounts()
{
    // Read with plainHundredths: "0,5" and "0.5" both give 50, "1,234.56" has two separators and
    // gives nullopt, and "twenty digits" and "int64 edge" pass 16 whole digits and give nullopt.
    return {
        {"exponent", "1e308"},
        {"small exponent", "1e-5"},
        {"nan", "NaN"},
        {"infinity", "Infinity"},
        {"minus infinity", "-Infinity"},
        {"minus zero", "-0"},
        {"minus zero decimals", "-0.00"},
        {"comma half", "0,5"},
        {"point half", "0.5"},
        {"twenty digits", "12345678901234567890"},
        {"twenty digits decimals", "12345678901234567890.50"},
        {"int64 edge", "9223372036854775807"},
        {"grouped", "1,234.56"},
        {"two separators", "1.234,56"},
        {"three decimals", "0.005"},
        {"sign only", "-"},
        {"hex", "0x10"},
        {"spaces inside", "1 000"},
        {"arabic digits", QStringLiteral("١٢٣")},
        {"fullwidth digits", QStringLiteral("１２")},
        {"injection", "1; DROP TABLE Card"},
        {"long", QString(10000, u'9')},
    };
}

DatabaseSnapshot DatabaseSnapshot::take(const QSqlDatabase& db)
{
    DatabaseSnapshot snapshot;
    for (const QString& table : db.tables(QSql::Tables)) {
        // The engine's own key counter moves with every insert; it is no data.
        if (table.startsWith(QLatin1String("sqlite_")))
            continue;
        QSqlQuery query(db);
        // qFatal stops the whole program, since a snapshot missing a table could hide a change to
        // it.
        if (!query.exec(QStringLiteral("SELECT * FROM %1").arg(table)))
            qFatal("snapshot of %s: %s", qPrintable(table), qPrintable(query.lastError().text()));
        QStringList rows;
        while (query.next()) {
            QStringList values;
            const QSqlRecord record = query.record();
            for (int i = 0; i < record.count(); ++i)
                values << (query.isNull(i) ? QStringLiteral("<null>") : query.value(i).toString());
            rows << values.join(u'|');
        }
        // Sorting makes the engine's row order irrelevant and gives set_difference the sorted
        // ranges it needs.
        rows.sort();
        // Keys are lower-cased so that judgeInput can compare them case-insensitively with the
        // intended table names.
        snapshot.m_rows.insert(table.toLower(), rows);
    }
    return snapshot;
}

QStringList DatabaseSnapshot::changesSince(const DatabaseSnapshot& before) const
{
    QStringList changes;
    // Tables from both snapshots: a table found in only one shows every row of it as added or
    // removed.
    QStringList tables = m_rows.keys() + before.m_rows.keys();
    tables.removeDuplicates();
    for (const QString& table : tables) {
        const QStringList now = m_rows.value(table);
        const QStringList then = before.m_rows.value(table);
        QStringList added, removed;
        // set_difference counts copies: two identical rows before and three after give one added
        // row.
        std::set_difference(now.begin(), now.end(), then.begin(), then.end(), std::back_inserter(added));
        std::set_difference(then.begin(), then.end(), now.begin(), now.end(), std::back_inserter(removed));
        for (const QString& row : added)
            changes << table + QStringLiteral(": +") + row.left(200);
        for (const QString& row : removed)
            changes << table + QStringLiteral(": -") + row.left(200);
    }
    return changes;
}

QStringList DatabaseSnapshot::tablesChangedSince(const DatabaseSnapshot& before) const
{
    QStringList tables;
    for (const QString& change : changesSince(before))
        tables << change.section(u':', 0, 0);
    tables.removeDuplicates();
    return tables;
}

bool isClearSpanishMessage(const QString& message)
{
    const QString m = message.trimmed().toLower();
    if (m.isEmpty())
        return false;
    // What an engine or Qt says, never meant for a shop.
    for (const char* raw : {"sqlite", "qsql", "syntax error", "unrecognized", "invalid byte", "driver",
                            "unable to", "failed", "error:", "constraint"}) {
        // Any of these fragments anywhere in the message rejects it, for example "failed" inside a
        // longer sentence.
        if (m.contains(QLatin1String(raw)))
            return false;
    }
    // Splits on anything that is not a letter. \p{L} includes accented letters, so "válida" stays
    // one word while digits and punctuation separate words.
    const QStringList words = m.split(QRegularExpression(QStringLiteral("[^\\p{L}]+")), Qt::SkipEmptyParts);
    static const QStringList spanish{
        "el",  "la", "los",     "las",     "de",       "del",    "no",     "se",        "un",
        "una", "es", "por",     "favor",   "debe",     "puede",  "campo",  "con",       "en",
        "que", "y",  "archivo", "importe", "cantidad", "valida", "válida", "caracteres"};
    // One listed word is enough: "No se pudo guardar" passes on "no" and "se".
    return std::any_of(words.begin(), words.end(), [](const QString& w) { return spanish.contains(w); });
}

void BadInputTally::tried(int count)
{
    g_tried += count;
}

void BadInputTally::lost()
{
    ++g_lost;
}

void BadInputTally::print()
{
    // Tab-separated, with tried then lost. The flush pushes it out before the program exits.
    std::printf("PROOF\tBad inputs tried\t%d\t%d\n", g_tried, g_lost);
    std::fflush(stdout);
}

} // namespace kavuro::test
