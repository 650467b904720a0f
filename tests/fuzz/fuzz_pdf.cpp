// The PDF report writer over any texts: the run completes and leaves a
// whole PDF under the chosen name.
#include "FuzzReport.h"
#include "ReportOutput.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

using namespace kavuro;

namespace {
// Created in LLVMFuzzerInitialize and reused, with every run writing the same file name inside it.
QTemporaryDir* folder = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The offscreen platform lets QGuiApplication start without a display. The application is kept
    // for the whole run because the page layout needs its fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv);
    folder = new QTemporaryDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto report = fuzz::smallReport(data, size);
    const QString path = folder->filePath(QStringLiteral("reporte.pdf"));
    const reports::OutputResult result = reports::ReportOutput::exportPdf(*report, path);
    fuzz::check(result.ok(), "el PDF no se escribió", result.message.toUtf8());
    QFile file(path);
    fuzz::check(file.open(QIODevice::ReadOnly), "no hay PDF");
    const QByteArray pdf = file.readAll();
    // The file counts as whole when it starts with the PDF header and, after trailing whitespace
    // is trimmed, ends with "%%EOF".
    fuzz::check(pdf.startsWith("%PDF-") && pdf.trimmed().endsWith("%%EOF"), "PDF incompleto", pdf.left(64));
    return 0;
}
