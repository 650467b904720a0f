/*
 * Turns a Report into a PDF file, an RTF file or a print job. All three routes share eachPage,
 * which lays out each page in turn, hands it to a format-specific lambda, reports progress and
 * records how the run ended. The file exports write through QSaveFile and commit only after a run
 * that ended Done; otherwise cancelWriting discards what was written. The helpers build the
 * Spanish messages that OutputResult carries back to the caller.
 */
#include "ReportOutput.h"

#include "RtfWriter.h"
#include "Sql.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

namespace kavuro::reports::ReportOutput {

namespace {

// Dots per inch of the PDF. Pages are painted at kPdfResolution / 72 device pixels per point, so
// 1200 gives about 16.67.
constexpr int kPdfResolution = 1200;

OutputResult failed(const QString& message)
{
    return {OutputResult::Failed, message, 0};
}

OutputResult cancelled(int pages)
{
    return {OutputResult::Cancelled, QStringLiteral("El reporte fue cancelado."), pages};
}

QString cannotWrite(const QString& path, const QString& reason)
{
    return QStringLiteral("No se pudo escribir el archivo \"%1\": %2").arg(path, reason);
}

// A NUL would cut the name short and the file would land under another
// name; half an emoji names no file either.
std::optional<QString> unusableName(const QString& path)
{
    if (isStorableText(path))
        return std::nullopt;
    return QStringLiteral(
        "No se pudo escribir el archivo: su nombre contiene caracteres que no se pueden usar.");
}

// How handing the pages over ended.
struct PageRun
{
    enum End
    {
        Done,
        Cancelled,
        Failed
    };
    End end = Done;
    int pages = 0;   // pages handed over
    QString failure; // what failed, for the user
};

// Hands every page to `write`, laying out the report as far as needed. A
// page that cannot be laid out or written ends the run as failed: what was
// written so far is no report, and the caller keeps no file of it.
template <typename Write> PageRun eachPage(Report& report, const ReportProgress& progress, Write&& write)
{
    PageRun run;
    try {
        // The loop ends when ensurePage returns false for the next index, so run.pages ends as the
        // number of pages handed over, e.g. 3 after a three-page report.
        for (; report.ensurePage(run.pages); ++run.pages) {
            const auto page = report.page(run.pages);
            if (!page) {
                run.failure = QStringLiteral("no se pudo preparar la página %1").arg(run.pages + 1);
                run.end = PageRun::Failed;
                return run;
            }
            if (!write(run.pages, *page)) {
                run.failure = QStringLiteral("no se pudo escribir la página %1").arg(run.pages + 1);
                run.end = PageRun::Failed;
                return run;
            }
            // Progress gets the one-based count of pages done, the rows done and the data source's
            // row count; a false return cancels the run after the current page has been written.
            if (progress && !progress(run.pages + 1, report.rowsDone(), report.dataSource().rowCount())) {
                run.end = PageRun::Cancelled;
                return run;
            }
        }
    } catch (const std::exception& e) {
        run.failure = QStringLiteral("no se pudo preparar la página %1 (%2)")
                          .arg(run.pages + 1)
                          .arg(QString::fromUtf8(e.what()));
        run.end = PageRun::Failed;
        return run;
    }
    // When the loop stopped because no further page came but the report reports itself cancelled,
    // the run counts as cancelled, not done.
    if (report.isCancelled())
        run.end = PageRun::Cancelled;
    return run;
}

OutputResult exportFailed(const QString& path, const PageRun& run)
{
    return failed(QStringLiteral("No se pudo exportar el reporte a \"%1\": %2. No se guardó el archivo.")
                      .arg(path, run.failure));
}

} // namespace

OutputResult exportPdf(Report& report, const QString& path, const ReportProgress& progress)
{
    if (const auto refused = unusableName(path))
        return failed(*refused);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(cannotWrite(path, file.errorString()));
    const ReportLayout& layout = report.layout();
    PageRun run;
    {
        // The inner scope ends the painter and the writer before the file is committed or
        // cancelled below.
        QPdfWriter writer(&file);
        writer.setResolution(kPdfResolution);
        writer.setCreator(QStringLiteral("Kavuro"));
        writer.setTitle(layout.name);
        // Zero margins, because page items are placed in points from the paper's top left corner.
        writer.setPageLayout(QPageLayout(layout.pageSize, QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return failed(cannotWrite(path, QStringLiteral("no se pudo iniciar el documento PDF")));
        }
        run = eachPage(report, progress, [&](int index, const ReportPage& page) {
            // The PDF starts with one page, so only the second and later pages call newPage.
            if (index > 0 && !writer.newPage())
                return false;
            page.paint(painter, kPdfResolution / 72.0);
            return true;
        });
        painter.end();
    }
    if (run.end != PageRun::Done) {
        file.cancelWriting();
        // A cancelled result carries the report's page count rather than run.pages.
        return run.end == PageRun::Cancelled ? cancelled(report.pageCount()) : exportFailed(path, run);
    }
    if (!file.commit())
        return failed(cannotWrite(path, file.errorString()));
    return {OutputResult::Ok, {}, run.pages};
}

OutputResult exportRtf(Report& report, const QString& path, const ReportProgress& progress)
{
    if (const auto refused = unusableName(path))
        return failed(*refused);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(cannotWrite(path, file.errorString()));
    const ReportLayout& layout = report.layout();
    RtfWriter writer(file);
    // `written` tracks every write on the RTF writer; once one fails, the && skips later writes
    // and the lambda returns false, which ends the run as Failed.
    bool written = writer.begin(layout.pageSize, layout.margins, layout.fontFamily);
    const PageRun run = eachPage(report, progress, [&](int, const ReportPage& page) {
        written = written && writer.writePage(page);
        return written;
    });
    if (run.end == PageRun::Cancelled) {
        file.cancelWriting();
        return cancelled(report.pageCount());
    }
    // A page the report could not lay out; a failed write is said below with the file's reason.
    if (run.end == PageRun::Failed && written) {
        file.cancelWriting();
        return exportFailed(path, run);
    }
    // end is attempted only when every earlier write succeeded; any failed write is reported with
    // the file's errorString rather than the run's page message.
    written = written && writer.end();
    if (!written) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed(cannotWrite(path, reason));
    }
    if (!file.commit())
        return failed(cannotWrite(path, file.errorString()));
    return {OutputResult::Ok, {}, run.pages};
}

OutputResult print(Report& report, QPrinter& printer, const ReportProgress& progress)
{
    const ReportLayout& layout = report.layout();
    printer.setFullPage(true);
    printer.setPageSize(layout.pageSize);
    printer.setPageOrientation(QPageLayout::Portrait);
    // A document name the caller already set is kept; only an empty one takes the layout's name.
    if (printer.docName().isEmpty())
        printer.setDocName(layout.name);
    QPainter painter;
    if (!painter.begin(&printer))
        return failed(QStringLiteral("No se pudo imprimir en \"%1\".").arg(printer.printerName()));
    // Device pixels per point from the printer's vertical logical DPI, e.g. 600 dpi gives 8.33.
    const double scale = printer.logicalDpiY() / 72.0;
    const PageRun run = eachPage(report, progress, [&](int index, const ReportPage& page) {
        if (index > 0 && !printer.newPage())
            return false;
        page.paint(painter, scale);
        return true;
    });
    if (run.end != PageRun::Done) {
        // The job is aborted before the painter ends, for both a cancelled and a failed run.
        printer.abort();
        painter.end();
        if (run.end == PageRun::Cancelled)
            return cancelled(report.pageCount());
        return failed(QStringLiteral("No se pudo imprimir en \"%1\": %2.").arg(printer.printerName(), run.failure));
    }
    if (!painter.end())
        return failed(QStringLiteral("No se pudo imprimir en \"%1\".").arg(printer.printerName()));
    return {OutputResult::Ok, {}, run.pages};
}

QString installedPrinter(const QString& name)
{
    // Exact, case-sensitive comparison with each installed name; the result is the installed name
    // itself, or an empty string when none matches.
    for (const QString& installed : QPrinterInfo::availablePrinterNames())
        if (installed == name)
            return installed;
    return {};
}

OutputResult printToReportPrinter(Report& report, const ReportProgress& progress)
{
    // An empty report printer name falls back to the system default; a named printer must be among
    // the installed ones, or the call fails with a message naming it.
    QString device = report.printerName();
    if (device.isEmpty()) {
        device = QPrinterInfo::defaultPrinterName();
        if (device.isEmpty())
            return failed(QStringLiteral("No hay ninguna impresora instalada."));
    } else if (installedPrinter(device).isEmpty()) {
        return failed(QStringLiteral("La impresora \"%1\" no está instalada.").arg(device));
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(device);
    // A printer that is listed but not valid after setPrinterName gets the same message as a
    // missing one.
    if (!printer.isValid())
        return failed(QStringLiteral("La impresora \"%1\" no está instalada.").arg(device));
    return print(report, printer, progress);
}

} // namespace kavuro::reports::ReportOutput
