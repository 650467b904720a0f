#pragma once

#include "PrintedPdf.h"

#include <QString>
#include <QStringList>

namespace kavuro::test {

// The text of a PDF, page by page, each line with its blanks simplified.
QList<QStringList> pdfPages(const QString& pdf);
// The text lines of an RTF file as unrtf reads them, blanks simplified.
QStringList rtfLines(const QString& rtf);
// The pages a PDF has, by pdfinfo.
int pdfPageCount(const QString& pdf);
// True when `expected` appear in `lines` in that order (others between them).
bool inOrder(const QStringList& lines, const QStringList& expected, QString* missing = nullptr);
// Keeps a copy of a produced file for looking at when KAVURO_REPORT_SHOTS names a folder.
void keepForLooking(const QString& file, const QString& name);

} // namespace kavuro::test
