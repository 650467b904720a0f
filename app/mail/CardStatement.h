#pragma once

#include "DataAccess.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace kavuro {

class SqlDialect;

// The card holder statement (rptTarjetas) of one card over a period, both
// days included, written as a PDF. Throws AppError when the data cannot be
// read or the file cannot be written; an earlier file stays whole then.
void writeCardStatement(const DataAccess& data, const QString& cardSerial, QDate from, QDate to,
                        QDate printDate, const QString& pdfPath);

} // namespace kavuro
