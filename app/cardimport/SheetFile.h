#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kavuro {

// A shop's file as an import reads it: the header row and every other row
// as the texts of their cells. A spreadsheet's number cells come as the
// shortest decimal text that is the number (12.34, never 12.339999…), with
// a point; CSV cells come as written, and `decimalSeparator` says how the
// file writes amounts.
struct SheetTable
{
    QStringList header;
    QList<QStringList> rows; // row i is the file's row i + 2 (the header is row 1)
    QChar decimalSeparator = u'.';
    QString description; // what was found, for the screen: "CSV separado por «;», Latin-1"
};

// The outcome of reading a file: the table, or a Spanish message that says why not.
struct SheetRead
{
    std::optional<SheetTable> table;
    QString error;
};

// Reads a .csv (or .txt), .xls, .xlsx or .ods file whole, by its extension.
SheetRead readSheet(const QString& path);

// The readers by kind, for the dispatcher above.
SheetRead readCsv(const QByteArray& bytes);
SheetRead readXls(const QString& path);
SheetRead readXlsx(const QString& path);
SheetRead readOds(const QString& path);

// The shortest text with a point that reads back as exactly this number, never
// in exponent form (1e+15 is "1000000000000000").
QString numberText(double value);

} // namespace kavuro
