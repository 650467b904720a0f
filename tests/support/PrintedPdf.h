#pragma once

#include <QString>
#include <QStringList>

namespace kavuro::test {

// Runs a command-line tool and returns what it printed; empty when it fails
// or takes longer than a minute.
QString runTool(const QString& program, const QStringList& arguments);

// The PDF files in a folder, by absolute path.
QStringList pdfsIn(const QString& folder);

// The one PDF a print job adds to the CUPS PDF queue's folder (empty when
// none comes within a minute). cups-pdf writes the file while the job runs,
// so it is taken once its size holds still and pdfinfo reads its pages.
QString waitForNewPdf(const QString& folder, const QStringList& before);

} // namespace kavuro::test
