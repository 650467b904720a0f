// The .xls writer over any cell texts and numbers: the workbook is always
// written, and its Workbook stream reads back as whole BIFF records, one
// BOF…EOF block per sheet after the globals, every text cell present.
#include "FuzzText.h"
#include "XlsWriter.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <cstring>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

using namespace kavuro;

namespace {

QTemporaryDir* folder = nullptr;

QByteArray workbookStream(const QString& path)
{
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(QFile::encodeName(path).constData(), &error);
    fuzz::check(input, "el archivo .xls no se abre");
    GsfInfile* ole = gsf_infile_msole_new(input, &error);
    fuzz::check(ole, "el archivo .xls no es un contenedor OLE2");
    GsfInput* stream = gsf_infile_child_by_name(ole, "Workbook");
    fuzz::check(stream, "el archivo .xls no tiene libro");
    QByteArray bytes(qsizetype(gsf_input_size(stream)), '\0');
    fuzz::check(gsf_input_read(stream, gsize(bytes.size()), reinterpret_cast<guint8*>(bytes.data())),
                "el libro no se lee");
    g_object_unref(stream);
    g_object_unref(ole);
    g_object_unref(input);
    return bytes;
}

// A LABEL's text (row, column, format, then a BIFF8 string) is whole UTF-16:
// a reader that decodes strictly must be able to read it.
void checkLabel(const QByteArray& body)
{
    fuzz::check(body.size() >= 9, "celda de texto corta");
    const auto* p = reinterpret_cast<const uchar*>(body.constData());
    const quint16 chars = qFromLittleEndian<quint16>(p + 6);
    const bool wide = p[8] & 1;
    fuzz::check(body.size() == 9 + chars * (wide ? 2 : 1), "largo de la celda de texto");
    if (!wide)
        return;
    for (int i = 0; i < chars; ++i) {
        const QChar c(qFromLittleEndian<quint16>(p + 9 + 2 * i));
        if (c.isHighSurrogate() && i + 1 < chars &&
            QChar(qFromLittleEndian<quint16>(p + 11 + 2 * i)).isLowSurrogate())
            ++i;
        else
            fuzz::check(!c.isSurrogate(), "media letra en una celda de texto");
    }
}

// Walks the records: each fits its length, BOF and EOF pair up; returns the LABEL count.
int walkRecords(const QByteArray& stream)
{
    const auto* p = reinterpret_cast<const uchar*>(stream.constData());
    qsizetype at = 0;
    int open = 0, labels = 0;
    while (at < stream.size()) {
        fuzz::check(at + 4 <= stream.size(), "registro BIFF cortado");
        const quint16 type = qFromLittleEndian<quint16>(p + at);
        const quint16 length = qFromLittleEndian<quint16>(p + at + 2);
        fuzz::check(length <= 8224, "registro BIFF más largo de lo permitido");
        fuzz::check(at + 4 + length <= stream.size(), "registro BIFF sale del libro");
        if (type == 0x0809)
            ++open;
        if (type == 0x000A)
            fuzz::check(--open >= 0, "EOF sin BOF");
        if (type == 0x0204) {
            ++labels;
            checkLabel(QByteArray::fromRawData(stream.constData() + at + 4, length));
        }
        at += 4 + length;
    }
    fuzz::check(open == 0, "BOF sin EOF");
    return labels;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gsf_init();
    folder = new QTemporaryDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QStringList t = fuzz::texts(data, size, 8);
    const QString path = folder->filePath(QStringLiteral("registros.xls"));
    XlsWriter writer(path);
    fuzz::check(writer.begin({t[0], t[1], QStringLiteral("Importe")}), "no empezó el libro",
                writer.errorText().toUtf8());
    // Empty texts are written as no cell at all.
    int texts = 1 + !t[0].isEmpty() + !t[1].isEmpty();
    for (int i = 2; i + 1 < t.size(); i += 2) {
        // Any eight bytes of the input as a double: NaN, infinities and denormals included.
        unsigned char raw[sizeof(double)] = {};
        for (std::size_t b = 0; size && b < sizeof raw; ++b)
            raw[b] = data[(std::size_t(i) * 8 + b) % size];
        double number = 0;
        std::memcpy(&number, raw, sizeof number);
        QList<XlsWriter::Cell> row{t[i], t[i + 1], number};
        if (t[i].isEmpty())
            row[0] = std::monostate();
        texts += !t[i].isEmpty() + !t[i + 1].isEmpty();
        fuzz::check(writer.addRow(row), "fila no escrita", writer.errorText().toUtf8());
    }
    fuzz::check(writer.finish(), "el libro no se terminó", writer.errorText().toUtf8());
    fuzz::check(walkRecords(workbookStream(path)) >= texts, "faltan celdas de texto");
    return 0;
}
