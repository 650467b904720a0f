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

// Hands every page to `write`, laying out the report as far as needed.
// Returns the pages written, or -1 when the progress callback cancelled.
template <typename Write> int eachPage(Report& report, const ReportProgress& progress, Write&& write)
{
    int index = 0;
    for (; report.ensurePage(index); ++index) {
        if (!write(index, *report.page(index)))
            return index;
        if (progress && !progress(index + 1, report.rowsDone(), report.dataSource().rowCount()))
            return -1;
    }
    return report.isCancelled() ? -1 : index;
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
    int pages = 0;
    {
        QPdfWriter writer(&file);
        writer.setResolution(kPdfResolution);
        writer.setCreator(QStringLiteral("Kavuro"));
        writer.setTitle(layout.name);
        writer.setPageLayout(QPageLayout(layout.pageSize, QPageLayout::Portrait, QMarginsF()));
        QPainter painter;
        if (!painter.begin(&writer)) {
            file.cancelWriting();
            return failed(cannotWrite(path, QStringLiteral("no se pudo iniciar el documento PDF")));
        }
        pages = eachPage(report, progress, [&](int index, const ReportPage& page) {
            if (index > 0 && !writer.newPage())
                return false;
            page.paint(painter, kPdfResolution / 72.0);
            return true;
        });
        painter.end();
    }
    if (pages < 0) {
        file.cancelWriting();
        return cancelled(report.pageCount());
    }
    if (!file.commit())
        return failed(cannotWrite(path, file.errorString()));
    return {OutputResult::Ok, {}, pages};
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
    bool written = writer.begin(layout.pageSize, layout.margins, layout.fontFamily);
    const int pages = eachPage(report, progress, [&](int, const ReportPage& page) {
        written = written && writer.writePage(page);
        return written;
    });
    written = written && writer.end();
    if (pages < 0) {
        file.cancelWriting();
        return cancelled(report.pageCount());
    }
    if (!written) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return failed(cannotWrite(path, reason));
    }
    if (!file.commit())
        return failed(cannotWrite(path, file.errorString()));
    return {OutputResult::Ok, {}, pages};
}

OutputResult print(Report& report, QPrinter& printer, const ReportProgress& progress)
{
    const ReportLayout& layout = report.layout();
    printer.setFullPage(true);
    printer.setPageSize(layout.pageSize);
    printer.setPageOrientation(QPageLayout::Portrait);
    if (printer.docName().isEmpty())
        printer.setDocName(layout.name);
    QPainter painter;
    if (!painter.begin(&printer))
        return failed(QStringLiteral("No se pudo imprimir en \"%1\".").arg(printer.printerName()));
    const double scale = printer.logicalDpiY() / 72.0;
    const int pages = eachPage(report, progress, [&](int index, const ReportPage& page) {
        if (index > 0 && !printer.newPage())
            return false;
        page.paint(painter, scale);
        return true;
    });
    if (pages < 0) {
        printer.abort();
        painter.end();
        return cancelled(report.pageCount());
    }
    if (!painter.end())
        return failed(QStringLiteral("No se pudo imprimir en \"%1\".").arg(printer.printerName()));
    return {OutputResult::Ok, {}, pages};
}

QString installedPrinter(const QString& name)
{
    for (const QString& installed : QPrinterInfo::availablePrinterNames())
        if (installed == name)
            return installed;
    return {};
}

OutputResult printToReportPrinter(Report& report, const ReportProgress& progress)
{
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
    if (!printer.isValid())
        return failed(QStringLiteral("La impresora \"%1\" no está instalada.").arg(device));
    return print(report, printer, progress);
}

} // namespace kavuro::reports::ReportOutput
