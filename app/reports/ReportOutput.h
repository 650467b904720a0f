#pragma once

#include "Report.h"

#include <QString>

class QPrinter;

namespace kavuro::reports {

// The outcome of writing or printing a report: ok, cancelled, or failed with
// a Spanish message.
struct OutputResult
{
    enum Status
    {
        Ok,
        Cancelled,
        Failed
    };
    Status status = Ok;
    QString message;
    int pages = 0;

    bool ok() const { return status == Ok; }
};

// Writes a report's pages, laying out the rest of the report as it goes.
// Files are written under a temporary name and take the chosen name only when
// complete, so a cancelled or failed run leaves no half file behind (and an
// earlier file of that name intact).
namespace ReportOutput {

// PDF with embedded fonts and selectable text.
OutputResult exportPdf(Report& report, const QString& path, const ReportProgress& progress = {});
// Ordinary RTF, one section of text per page.
OutputResult exportRtf(Report& report, const QString& path, const ReportProgress& progress = {});
// Prints every page as one job on a printer that is already set up.
OutputResult print(Report& report, QPrinter& printer, const ReportProgress& progress = {});
// Prints on the report's printer (its device name; empty: the default one).
OutputResult printToReportPrinter(Report& report, const ReportProgress& progress = {});

// The installed printer whose device name equals `name` exactly, or "".
QString installedPrinter(const QString& name);

} // namespace ReportOutput

} // namespace kavuro::reports
