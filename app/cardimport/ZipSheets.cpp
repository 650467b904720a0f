/*
 * Reads XLSX and ODS files, which are zip containers of XML, through the libzip functions from
 * zipLibrary() and Qt's streaming XML reader. ZipArchive owns the open archive and pulls out one
 * entry whole. Each format's parser walks its XML in document order, builds each row as a list of
 * cell texts and hands it to a RowSink, which trims trailing blanks and makes the first non-empty
 * row the header. XLSX uses only the worksheet part sheet1.xml, with shared strings looked up by
 * index. ODS uses only the first table in content.xml. Numbers stored in exponent form are
 * rewritten as plain decimals.
 */
#include "SheetFile.h"

#include "SheetLibraries.h"

#include <QFile>
#include <QXmlStreamReader>

namespace kavuro {

namespace {

// The largest cell run of one row a file may ask for ("repeat this empty
// cell 16,000 times" ends many a row saved by a spreadsheet).
constexpr int kMostColumns = 1024;

// One file of a zip container, whole.
class ZipArchive
{
public:
    // The archive is opened read-only only when the library loaded. On failure m_archive stays
    // null and isOpen() reports false; the null error pointer means the libzip error code is not
    // kept.
    explicit ZipArchive(const QString& path) : m_zip(zipLibrary())
    {
        if (m_zip.loaded)
            m_archive = m_zip.open(QFile::encodeName(path).constData(), ZIP_RDONLY, nullptr);
    }
    ~ZipArchive()
    {
        // zip_discard closes the archive without writing anything back.
        if (m_archive)
            m_zip.discard(m_archive);
    }
    // Copying is deleted so that exactly one object discards the archive.
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool libraryLoaded() const { return m_zip.loaded; }
    bool isOpen() const { return m_archive != nullptr; }

    // Needs an open archive; both callers check isOpen() first. Reads 64 KiB chunks until fread
    // returns 0 at the end or a negative value on error. An error gives nullopt, so a truncated
    // entry is never taken for a whole one.
    std::optional<QByteArray> entry(const char* name) const
    {
        zip_file_t* file = m_zip.fopen(m_archive, name, 0);
        if (!file)
            return std::nullopt;
        QByteArray bytes;
        char buffer[64 * 1024];
        zip_int64_t read = 0;
        while ((read = m_zip.fread(file, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, qsizetype(read));
        m_zip.fclose(file);
        if (read < 0)
            return std::nullopt;
        return bytes;
    }

private:
    const ZipLibrary& m_zip;
    zip_t* m_archive = nullptr;
};

SheetRead failure(const QString& message)
{
    return {std::nullopt, message};
}

// Rows in file order into a table: the first one not empty is the header.
struct RowSink
{
    SheetTable table;
    bool haveHeader = false;

    // Rows left with no cells after trimming are dropped, both before and after the header, so
    // blank lines never reach table.rows.
    void add(QStringList row)
    {
        while (!row.isEmpty() && row.last().isEmpty())
            row.removeLast();
        if (row.isEmpty())
            return;
        if (!haveHeader) {
            table.header = std::move(row);
            haveHeader = true;
        } else
            table.rows << std::move(row);
    }
};

// A stored number as the shortest plain decimal: "1.5E+3" becomes "1500".
QString plainNumber(const QString& stored)
{
    // Only text with an E is parsed again, so "12.50" keeps its trailing zero. "1E-2" becomes
    // "0.01", and text that fails to parse comes back unchanged.
    if (!stored.contains(u'E') && !stored.contains(u'e'))
        return stored;
    bool ok = false;
    const double value = stored.toDouble(&ok);
    return ok ? numberText(value) : stored;
}

// "BC12" → 54 (zero-based column of a cell reference); -1 when there are no letters.
int columnOf(QStringView reference)
{
    // Letters count in base 26 with A = 1: "BC" gives 2 × 26 + 3 = 55, and minus one that is 54.
    // The first character that isn't an uppercase A–Z ends the scan, so lowercase letters count as
    // no letters.
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
        ++letters;
    }
    return letters ? column - 1 : -1;
}

// Builds the shared-string list, in which a cell's number is its position. Each si element yields
// one string: the text of its t elements, with the t elements inside rPh (phonetic) runs left out.
// Empty input or broken XML ends the loop and yields only the strings completed so far.
QStringList sharedStrings(const QByteArray& xml)
{
    QStringList strings;
    QXmlStreamReader reader(xml);
    QString current;
    bool inPhonetic = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.name() == u"si")
                current.clear();
            else if (reader.name() == u"rPh")
                inPhonetic = true;
            else if (reader.name() == u"t" && !inPhonetic)
                current += reader.readElementText();
        } else if (reader.isEndElement()) {
            if (reader.name() == u"si")
                strings << current;
            else if (reader.name() == u"rPh")
                inPhonetic = false;
        }
    }
    return strings;
}

// Called on an is or r element; it returns once that element's end is reached. It collects t
// texts, recurses into r runs and skips every other child.
QString inlineText(QXmlStreamReader& reader)
{
    QString text;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"t")
            text += reader.readElementText();
        else if (reader.name() == u"r")
            text += inlineText(reader);
        else
            reader.skipCurrentElement();
    }
    return text;
}

QString xlsxCell(QXmlStreamReader& reader, const QStringList& strings)
{
    // The type is read before the children because reading them moves the reader past this
    // element's attributes.
    const QString type = reader.attributes().value(QLatin1StringView("t")).toString();
    QString value;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"v")
            value = reader.readElementText();
        else if (reader.name() == u"is")
            value = inlineText(reader);
        else
            reader.skipCurrentElement();
    }
    // For "s" the value is an index into the shared strings. A non-number or an out-of-range index
    // gives empty text.
    if (type == u"s") {
        bool ok = false;
        const int index = value.toInt(&ok);
        return ok && index >= 0 && index < strings.size() ? strings.at(index) : QString();
    }
    if (type.isEmpty() || type == u"n")
        return plainNumber(value);
    // Other types, such as str, inlineStr, b and e, come back as stored; a boolean is "1" or "0".
    return value;
}

} // namespace

SheetRead readXlsx(const QString& path)
{
    const ZipArchive archive(path);
    if (!archive.libraryLoaded())
        return failure(QStringLiteral("No se encontró la biblioteca libzip para leer archivos XLSX."));
    // If the archive didn't open, this gives the same "not readable" message as a missing
    // worksheet.
    const auto sheet = archive.isOpen() ? archive.entry("xl/worksheets/sheet1.xml") : std::nullopt;
    if (!sheet)
        return failure(QStringLiteral("El archivo no es un libro de Excel (.xlsx) legible."));
    // The shared-strings part is optional. Without it the list is empty, and every "s" cell reads
    // as empty.
    const QStringList strings = sharedStrings(archive.entry("xl/sharedStrings.xml").value_or(QByteArray()));
    RowSink sink;
    QXmlStreamReader reader(*sheet);
    QStringList row;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"row")
            row.clear();
        else if (reader.isStartElement() && reader.name() == u"c") {
            const int column = columnOf(reader.attributes().value(QLatin1StringView("r")));
            const QString text = xlsxCell(reader, strings);
            // A cell with no usable r attribute goes after the row's last cell.
            const int at = column < 0 ? int(row.size()) : column;
            if (at >= kMostColumns)
                continue;
            // Gaps are padded, so cells A1 = "x" and C1 = "y" give "x","","y".
            while (row.size() < at)
                row << QString();
            row << text;
        } else if (reader.isEndElement() && reader.name() == u"row")
            sink.add(row);
    }
    // Malformed XML anywhere fails the whole read, even if rows were already collected.
    if (reader.hasError())
        return failure(QStringLiteral("El archivo XLSX está dañado: %1").arg(reader.errorString()));
    if (!sink.haveHeader)
        return failure(QStringLiteral("El archivo no tiene filas."));
    sink.table.description = QStringLiteral("Libro de Excel (.xlsx)");
    return {std::move(sink.table), {}};
}

namespace {

// The text of a cell's paragraphs, as a spreadsheet shows it.
QString odsText(QXmlStreamReader& reader)
{
    // Gathers character data until the closing text:p, including text inside nested spans. text:s
    // adds its count of spaces, clamped to 1..1000, so a missing count gives one space.
    QString text;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isCharacters())
            text += reader.text();
        else if (reader.isStartElement()) {
            if (reader.name() == u"s")
                text += QString(std::clamp(reader.attributes().value(QLatin1StringView("text:c")).toInt(), 1, 1000), u' ');
            else if (reader.name() == u"tab")
                text += u'\t';
            else if (reader.name() == u"line-break")
                text += u'\n';
        } else if (reader.isEndElement() && reader.name() == u"p")
            return text;
    }
    return text;
}

// Attributes are copied first because reading the children moves the reader. Several paragraphs
// are joined with a newline.
QString odsCell(QXmlStreamReader& reader)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    const QStringView type = attributes.value(QLatin1StringView("office:value-type"));
    QString paragraphs;
    while (reader.readNextStartElement()) {
        if (reader.name() == u"p") {
            if (!paragraphs.isEmpty())
                paragraphs += u'\n';
            paragraphs += odsText(reader);
        } else
            reader.skipCurrentElement();
    }
    // Typed cells use their stored value rather than the displayed text, so a currency cell shown
    // as "12,50 €" yields office:value as plain decimal text. Booleans and dates give their
    // attribute text; any other type gives the paragraphs.
    if (type == u"float" || type == u"currency" || type == u"percentage")
        return plainNumber(attributes.value(QLatin1StringView("office:value")).toString());
    if (type == u"boolean")
        return attributes.value(QLatin1StringView("office:boolean-value")).toString();
    if (type == u"date")
        return attributes.value(QLatin1StringView("office:date-value")).toString();
    return paragraphs;
}

// A missing, zero, negative or non-numeric count means 1.
int repeat(const QXmlStreamAttributes& attributes, QLatin1StringView name)
{
    const int count = attributes.value(name).toInt();
    return count > 0 ? count : 1;
}

} // namespace

SheetRead readOds(const QString& path)
{
    const ZipArchive archive(path);
    if (!archive.libraryLoaded())
        return failure(QStringLiteral("No se encontró la biblioteca libzip para leer archivos ODS."));
    const auto content = archive.isOpen() ? archive.entry("content.xml") : std::nullopt;
    if (!content)
        return failure(QStringLiteral("El archivo no es una hoja de cálculo OpenDocument (.ods) legible."));
    RowSink sink;
    QXmlStreamReader reader(*content);
    bool inTable = false;
    while (!reader.atEnd()) {
        reader.readNext();
        // Elements are matched by qualified name, so they depend on the file using the "table:"
        // prefix.
        if (reader.isStartElement() && reader.qualifiedName() == u"table:table")
            inTable = true;
        else if (reader.isEndElement() && reader.qualifiedName() == u"table:table")
            break; // the first sheet only
        else if (inTable && reader.isStartElement() && reader.qualifiedName() == u"table:table-row") {
            const int rows = repeat(reader.attributes(), QLatin1StringView("table:number-rows-repeated"));
            QStringList row;
            while (reader.readNextStartElement()) {
                const bool cell = reader.qualifiedName() == u"table:table-cell" ||
                                  reader.qualifiedName() == u"table:covered-table-cell";
                if (!cell) {
                    reader.skipCurrentElement();
                    continue;
                }
                const int columns = repeat(reader.attributes(), QLatin1StringView("table:number-columns-repeated"));
                const QString text = odsCell(reader);
                // Repeated cells are copied up to the column limit. Trailing repeats of empty
                // cells are trimmed afterwards by RowSink.
                for (int i = 0; i < columns && row.size() < kMostColumns; ++i)
                    row << text;
            }
            // Empty rows repeated to the sheet's end are not copied out.
            const bool empty = std::all_of(row.cbegin(), row.cend(), [](const QString& t) { return t.isEmpty(); });
            // A row with text is added once per repeat, but a blank row is added once, e.g. one
            // call for a million repeated blank rows.
            for (int i = 0; i < (empty ? 1 : rows); ++i)
                sink.add(row);
        }
    }
    if (reader.hasError())
        return failure(QStringLiteral("El archivo ODS está dañado: %1").arg(reader.errorString()));
    if (!sink.haveHeader)
        return failure(QStringLiteral("El archivo no tiene filas."));
    sink.table.description = QStringLiteral("Hoja de cálculo OpenDocument (.ods)");
    return {std::move(sink.table), {}};
}

} // namespace kavuro
