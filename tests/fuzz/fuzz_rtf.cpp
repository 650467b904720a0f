// The RTF writer over any texts: the file stays plain ASCII with every
// brace matched, so a word processor reads it whole.
#include "FuzzReport.h"
#include "RtfWriter.h"

#include <QBuffer>
#include <QGuiApplication>

using namespace kavuro;

namespace {

void checkRtf(const QByteArray& rtf)
{
    int depth = 0;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        fuzz::check(uchar(c) < 0x80 && (uchar(c) >= 0x20 || c == '\r' || c == '\n'),
                    "carácter fuera de ASCII imprimible en el RTF",
                    rtf.mid(std::max<qsizetype>(0, i - 40), 80));
        if (c == '\\') {
            ++i; // the escaped character, whatever it is
            continue;
        }
        depth += c == '{' ? 1 : c == '}' ? -1 : 0;
        fuzz::check(depth >= 0, "llave de cierre sin abrir en el RTF",
                    rtf.mid(std::max<qsizetype>(0, i - 40), 80));
    }
    fuzz::check(depth == 0, "llaves sin cerrar en el RTF");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    new QGuiApplication(*argc, *argv); // fonts for the page layout; lives for the run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = fuzz::texts(data, size, 1).front();
    checkRtf(reports::RtfWriter::escape(text));

    auto report = fuzz::smallReport(data, size);
    fuzz::check(report->run(), "el reporte no terminó");
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    reports::RtfWriter writer(buffer);
    const auto& layout = report->layout();
    bool ok = writer.begin(layout.pageSize, layout.margins, layout.fontFamily);
    for (int i = 0; ok && i < report->pageCount(); ++i)
        ok = writer.writePage(*report->page(i));
    fuzz::check(ok && writer.end(), "el RTF no se escribió");
    checkRtf(bytes);
    return 0;
}
