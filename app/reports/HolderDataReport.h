#pragma once

#include "DataAccess.h"
#include "Report.h"

#include <QDate>
#include <memory>

namespace kavuro::reports {

// "Datos del titular": everything held about the holder of a card, for the
// holder who asks for it: his personal data as stored (the NIP only as
// whether there is one), the consent history, and every row of every card
// he held (a replaced card's too). Throws AppError when the data cannot be
// read (or the card does not exist).
RowSet holderDataRows(const DataAccess& data, qint64 cardId);
std::unique_ptr<Report> holderDataReport(const DataAccess& data, qint64 cardId, QDate printDate);
// The same report as a PDF file; an earlier file stays whole on failure.
void writeHolderData(const DataAccess& data, qint64 cardId, QDate printDate, const QString& pdfPath);

} // namespace kavuro::reports
