#pragma once

#include "RecordList.h"
#include "TransactionRepository.h"
#include "XlsWriter.h"

#include <QDate>
#include <QString>
#include <functional>

namespace kavuro {

namespace recordColumns {
// The exported cell: numbers for the key, amounts and points, the shown text otherwise.
XlsWriter::Cell cell(const RecordList& rows, qsizetype row, int column);
} // namespace recordColumns

// Writes the listed records to the day's workbook in the program folder.
class RecordsExport
{
public:
    struct Result
    {
        bool ok = false;
        QString path;    // the file written
        QString message; // the final message, or what went wrong
    };

    // Called every few hundred rows with the rows written so far; return
    // false to stop (nothing is left under the final name).
    using Progress = std::function<bool(qsizetype done, qsizetype total)>;

    // "Kavuro Registros" + "mm-dd-yyyy" + ".xls" in the folder.
    static QString fileName(const QString& folder, QDate today);
    static QString successMessage(const QString& path);

    static Result write(const RecordList& rows, const QString& folder, QDate today,
                        const Progress& progress = {});
};

} // namespace kavuro
