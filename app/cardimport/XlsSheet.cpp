/*
 * Reads an Excel 97-2003 workbook through the FreeXL functions that freexlLibrary() supplies, and
 * fails with a message when they aren't loaded. Every sheet is read in order into one table, with
 * each cell turned into text. The first non-empty row found becomes the header. On each later
 * sheet, a first row equal to that header is dropped, so sheets that continue one list merge into
 * it.
 */
#include "SheetFile.h"

#include "SheetLibraries.h"

#include <QFile>

namespace kavuro {

namespace {

// A cell the library can't read, or whose type isn't listed below (such as an empty cell), gives
// empty text. Dates and times come as the library's own text.
QString cellText(const FreexlLibrary& xl, const void* handle, unsigned row, unsigned short column)
{
    FreeXL_CellValue cell;
    if (xl.cellValue(handle, row, column, &cell) != FREEXL_OK)
        return {};
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return numberText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return QString::fromUtf8(cell.value.text_value);
    default:
        return {};
    }
}

// Trailing empty cells are dropped, so "a","","b","","" gives "a","","b" and an all-blank row
// gives an empty list for the caller to skip.
QStringList rowTexts(const FreexlLibrary& xl, const void* handle, unsigned row, unsigned short columns)
{
    QStringList texts;
    texts.reserve(columns);
    for (unsigned short column = 0; column < columns; ++column)
        texts << cellText(xl, handle, row, column);
    while (!texts.isEmpty() && texts.last().isEmpty())
        texts.removeLast();
    return texts;
}

} // namespace

SheetRead readXls(const QString& path)
{
    const FreexlLibrary& xl = freexlLibrary();
    if (!xl.loaded)
        return {std::nullopt, QStringLiteral("No se encontró la biblioteca libfreexl para leer archivos XLS.")};
    const void* handle = nullptr;
    // QFile::encodeName turns the path into the local 8-bit form a C library expects. A handle may
    // be set even when opening fails, so it is closed here.
    if (xl.open(QFile::encodeName(path).constData(), &handle) != FREEXL_OK) {
        if (handle)
            xl.close(handle);
        return {std::nullopt, QStringLiteral("El archivo no es un libro de Excel 97-2003 (.xls) legible.")};
    }
    unsigned sheets = 0;
    // The result isn't checked; if the count can't be read, sheets stays 0 and the read ends with
    // "no rows".
    xl.getInfo(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    SheetTable table;
    // A long list goes on on further sheets, each with the header row again.
    for (unsigned sheet = 0; sheet < sheets; ++sheet) {
        unsigned rows = 0;
        unsigned short columns = 0;
        // A sheet that can't be selected or measured ends the loop, and the sheets read before it
        // are kept.
        if (xl.selectWorksheet(handle, static_cast<unsigned short>(sheet)) != FREEXL_OK ||
            xl.dimensions(handle, &rows, &columns) != FREEXL_OK)
            break;
        for (unsigned row = 0; row < rows; ++row) {
            QStringList texts = rowTexts(xl, handle, row, columns);
            if (texts.isEmpty())
                continue;
            if (table.header.isEmpty())
                table.header = std::move(texts);
            else if (row != 0 || texts != table.header)
                table.rows << std::move(texts);
        }
    }
    xl.close(handle);
    if (table.header.isEmpty())
        return {std::nullopt, QStringLiteral("El archivo no tiene filas.")};
    table.description = sheets > 1 ? QStringLiteral("Libro de Excel 97-2003, %1 hojas").arg(sheets)
                                   : QStringLiteral("Libro de Excel 97-2003");
    return {std::move(table), {}};
}

} // namespace kavuro
