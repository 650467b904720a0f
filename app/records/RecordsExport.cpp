/*
 * Writes a RecordList to an .xls file named after the given date inside the given folder, one
 * XlsWriter row per record. Each cell is built by recordColumns::cell. An optional progress
 * callback can cancel the export part way, and the Result carries the path and the message to
 * show.
 */
#include "RecordsExport.h"

#include "ProgramFolder.h"

#include <QDir>

namespace kavuro {

namespace {

// The progress callback runs at row indexes 0, 500, 1000 and so on, never between them.
constexpr qsizetype kProgressEvery = 500;

XlsWriter::Cell moneyCell(const std::optional<Money>& value)
{
    // A missing amount gives an empty cell, not zero.
    if (!value)
        return {};
    // The file format stores numbers as doubles; the value is only written, never computed on.
    return double(value->hundredths()) / 100.0;
}

} // namespace

XlsWriter::Cell recordColumns::cell(const RecordList& rows, qsizetype row, int column)
{
    // Column 0 and columns 5 to 7 become numbers; every other column is written as the list's
    // shown text.
    switch (column) {
    case 0:
        return double(rows.row(row).TransID);
    case 5:
        return moneyCell(rows.amount(row, RecordRow::SumAmount));
    case 6:
        return moneyCell(rows.amount(row, RecordRow::WalletAmount));
    case 7:
        return moneyCell(rows.amount(row, RecordRow::Point));
    default:
        return text(rows, row, column);
    }
}

QString RecordsExport::fileName(const QString& folder, QDate today)
{
    // The date follows "Kavuro Registros" with no separator, in MM-dd-yyyy order.
    return joinPath(folder, QStringLiteral("Kavuro Registros") +
                                today.toString(QStringLiteral("MM-dd-yyyy")) + QStringLiteral(".xls"));
}

QString RecordsExport::successMessage(const QString& path)
{
    return QStringLiteral("El Archivo de Excel fue exportado con exito ") + QDir::toNativeSeparators(path) +
           QStringLiteral(" ");
}

RecordsExport::Result RecordsExport::write(const RecordList& rows, const QString& folder, QDate today,
                                           const Progress& progress)
{
    Result result;
    result.path = fileName(folder, today);
    XlsWriter writer(result.path);
    bool ok = writer.begin(recordColumns::headers());
    // One cell list sized to the column count is reused for every row.
    QList<XlsWriter::Cell> cells(recordColumns::kCount);
    // The loop stops at the first failed addRow; finish() is then skipped and errorText() becomes
    // the message.
    for (qsizetype i = 0; ok && i < rows.size(); ++i) {
        for (int column = 0; column < recordColumns::kCount; ++column)
            cells[column] = recordColumns::cell(rows, i, column);
        ok = writer.addRow(cells);
        // The row is written before the callback is asked, and the callback receives the index
        // just written. Returning false cancels the writer and returns with ok still false.
        if (ok && progress && i % kProgressEvery == 0 && !progress(i, rows.size())) {
            writer.cancel();
            result.message = QStringLiteral("La exportación se interrumpió; no se escribió el archivo.");
            return result;
        }
    }
    ok = ok && writer.finish();
    result.ok = ok;
    result.message = ok ? successMessage(result.path) : writer.errorText();
    return result;
}

} // namespace kavuro
