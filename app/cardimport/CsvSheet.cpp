/*
 * Reads a CSV file's bytes into a header and rows through the libcsv functions that csvLibrary
 * provides, and fails with a message when they are not loaded. It strips a UTF-8 byte order mark,
 * chooses UTF-8 or Latin-1 by whether the bytes decode cleanly, and picks the separator from the
 * first line. The parser then calls onField and onRowEnd, which gather the text into a
 * CsvCollector. Every failure returns a message and no table.
 */
#include "SheetFile.h"

#include "SheetLibraries.h"

#include <QStringDecoder>

namespace kavuro {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// The separator the header row uses most: ';' (files from a Spanish-speaking
// desktop), a tab, or ','.
char separatorOf(const QByteArray& bytes)
{
    const qsizetype end = bytes.indexOf('\n');
    const QByteArray header = bytes.left(end < 0 ? bytes.size() : end);
    int semicolons = 0;
    int tabs = 0;
    int commas = 0;
    // Separators inside double quotes are not counted; a doubled quote inside a field flips the
    // flag twice and leaves it as it was.
    bool quoted = false;
    for (const char c : header) {
        if (c == '"')
            quoted = !quoted;
        else if (!quoted) {
            semicolons += c == ';';
            tabs += c == '\t';
            commas += c == ',';
        }
    }
    // Ties resolve by these tests: for example, 3 semicolons and 3 commas give ',' because
    // semicolons must outnumber commas. Equal semicolons and tabs above commas give ';', and a
    // header with none of the three gives ','.
    if (semicolons > commas && semicolons >= tabs)
        return ';';
    if (tabs > commas)
        return '\t';
    return ',';
}

struct CsvCollector
{
    bool utf8 = true;
    QStringList row;
    QList<QStringList> rows;

    QString text(const char* data, size_t length) const
    {
        return utf8 ? QString::fromUtf8(data, qsizetype(length)) : QString::fromLatin1(data, qsizetype(length));
    }
};

void onField(void* data, size_t length, void* collector)
{
    auto* c = static_cast<CsvCollector*>(collector);
    // A null field pointer gives an empty string.
    c->row << (data ? c->text(static_cast<const char*>(data), length) : QString());
}

void onRowEnd(int, void* collector)
{
    auto* c = static_cast<CsvCollector*>(collector);
    // A line with nothing in it is no row.
    const bool empty = std::all_of(c->row.cbegin(), c->row.cend(), [](const QString& f) { return f.isEmpty(); });
    if (!empty)
        c->rows << c->row;
    c->row.clear();
}

QString separatorName(char separator)
{
    return separator == '\t' ? QStringLiteral("tabulador") : QStringLiteral("«%1»").arg(QLatin1Char(separator));
}

} // namespace

SheetRead readCsv(const QByteArray& read)
{
    const CsvLibrary& csv = csvLibrary();
    if (!csv.loaded)
        return {std::nullopt, QStringLiteral("No se encontró la biblioteca libcsv para leer archivos CSV.")};
    QByteArray bytes = read;
    const bool bom = bytes.startsWith(kUtf8Bom);
    if (bom)
        bytes.remove(0, kUtf8Bom.size());
    // Text that is not valid UTF-8 comes from an older desktop: Latin-1.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoded text is not used further; the decoding sets hasError, which tells whether the
    // bytes are valid UTF-8.
    const QString decoded = utf8.decode(bytes); // decoding happens only when the result is taken
    CsvCollector collector;
    // A file with a BOM is read as UTF-8 even if some of its bytes are invalid.
    collector.utf8 = bom || !utf8.hasError();
    const char separator = separatorOf(bytes);

    csv_parser parser;
    if (csv.init(&parser, 0) != 0)
        return {std::nullopt, QStringLiteral("No se pudo preparar la lectura del archivo CSV.")};
    csv.setDelim(&parser, static_cast<unsigned char>(separator));
    const size_t parsed = csv.parse(&parser, bytes.constData(), size_t(bytes.size()), onField, onRowEnd, &collector);
    QString error;
    // If fewer bytes were parsed than given, libcsv stopped on an error; the parser is still
    // finished and freed before the message is returned.
    if (parsed != size_t(bytes.size()))
        error = QStringLiteral("El archivo CSV no se pudo leer: %1").arg(QString::fromUtf8(csv.strerror(csv.error(&parser))));
    // fini delivers a last field and row that have no line end after them, through the same
    // callbacks.
    csv.fini(&parser, onField, onRowEnd, &collector);
    csv.free(&parser);
    if (!error.isEmpty())
        return {std::nullopt, error};
    if (collector.rows.isEmpty())
        return {std::nullopt, QStringLiteral("El archivo no tiene filas.")};

    SheetTable table;
    // The first non-empty line is the header, because onRowEnd has already dropped blank lines.
    table.header = collector.rows.takeFirst();
    table.rows = std::move(collector.rows);
    // A file separated by ';' or tabs leaves the comma to the amounts.
    table.decimalSeparator = separator == ',' ? u'.' : u',';
    table.description = QStringLiteral("CSV separado por %1, %2")
                            .arg(separatorName(separator),
                                 collector.utf8 ? (bom ? QStringLiteral("UTF-8 con BOM") : QStringLiteral("UTF-8"))
                                                : QStringLiteral("Latin-1"));
    return {std::move(table), {}};
}

} // namespace kavuro
