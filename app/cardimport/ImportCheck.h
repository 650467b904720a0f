#pragma once

#include "CardImportRepository.h"
#include "CardService.h"
#include "ColumnMapping.h"
#include "SheetFile.h"

#include <QHash>
#include <QList>
#include <QSet>

namespace kavuro {

// A row of the file that passed every check: the card as it will be stored
// (the number as the till reads it, the NIP still clear, the opening balances
// in AvailableAmount and LoyaltyPoint) and the file's row it came from.
struct ImportRow
{
    int fileRow = 0;
    Card card;
    QString nip;
};

// One problem of one row, as the list shows it and the saved list writes it.
struct ImportProblem
{
    int fileRow = 0;
    QString cardNumber;
    QString message;
};

struct ImportCheckResult
{
    QList<ImportRow> ready;
    QList<ImportProblem> problems; // by row, in the file's order
    int rowsRead = 0;
    int refusedRows = 0;
    int alreadyImported = 0; // rows whose card an earlier import brought in: skipped
};

// What the database held when the check began, read once for the whole file.
struct KnownCards : CardNumberBook
{
    QSet<QString> stored;     // every card number as the till reads it
    QSet<QString> withRows;   // numbers transactions were stored for
    QHash<QString, ImportedCard> imported;

    bool taken(const QString& number) const override { return stored.contains(number); }
    bool hasHistory(const QString& number) const override { return withRows.contains(number); }
};

// How the check reads the file: which columns fill which fields, how amounts
// are written, and whether the company asks for NIPs.
struct ImportRules
{
    ColumnMapping mapping;
    QChar decimalSeparator = u'.';
    bool nipAsked = false;
};

// The first column a check cannot do without, as a message; nullopt when
// the card number, names, e-mail (and the NIP when asked for) are mapped.
std::optional<QString> missingColumn(const ImportRules& rules);

// Judges every row as enrolment judges a new card (required fields, texts
// the database can hold, the number as the till reads it, numbers in use or
// with transactions) and further: the e-mail's form, exact amounts, numbers
// repeated within the file. Writes nothing.
ImportCheckResult checkRows(const SheetTable& table, const ImportRules& rules, const KnownCards& known);

// An amount as the file writes it: digits, and at most two decimals after
// the file's separator; empty is 0. nullopt when it is anything else
// (a sign, thousands separators, a third decimal, letters) or too large.
std::optional<Money> exactAmount(const QString& text, QChar decimalSeparator);

// The problem list as a CSV file a spreadsheet opens (UTF-8 with BOM, ';').
QByteArray problemsCsv(const QList<ImportProblem>& problems);

} // namespace kavuro
