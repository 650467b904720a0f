/*
 * Builds a BIFF8 workbook in two passes. begin and addRow encode each row's cells as records and
 * append them to a spool file beside the target, noting for each sheet where its bytes start, how
 * many there are and how many rows it holds. finish then computes every sheet's offset from those
 * sizes and writes the globals, each sheet's head, its spooled records and an EOF into an OLE2
 * "Workbook" stream through the GSF library functions, under a reserved name that is renamed over
 * the target. fail keeps the first error and discards the spool, after which addRow and finish
 * return false.
 */
#include "XlsWriter.h"

#include "GsfLibrary.h"
#include "Sql.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <QtEndian>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcXls, "kavuro.xls")

namespace kavuro {

namespace {

// BIFF8 record types.
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kCodepage = 0x0042;
constexpr quint16 kWindow1 = 0x003D;
constexpr quint16 kWindow2 = 0x023E;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kStyle = 0x0293;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kLabel = 0x0204;

constexpr quint16 kCellXf = 15;     // first cell format: General
constexpr quint16 kHeaderXf = 16;   // bold
// With 4,000 UTF-16 units the LABEL body is 2+2+2+2+1+8,000 = 8,009 bytes.
constexpr int kMaxCellChars = 4000; // keeps a LABEL inside one record
constexpr qsizetype kSpoolChunk = 256 * 1024;

// A text as a LABEL cell holds it: at most kMaxCellChars UTF-16 units, cut
// before a pair rather than through it, and any unpaired surrogate shown as
// U+FFFD, so every reader can decode the workbook.
QString cellText(const QString& text)
{
    // Example: a 4,001-unit text whose 4,000th unit is a high surrogate is cut to 3,999 units, so
    // the pair is dropped whole.
    QString cell = text.left(kMaxCellChars);
    if (cell.size() < text.size() && cell.back().isHighSurrogate())
        cell.chop(1);
    // A high surrogate followed by a low one is skipped as a pair; any other surrogate, alone or
    // in the wrong order, becomes U+FFFD.
    for (qsizetype i = 0; i < cell.size(); ++i) {
        if (cell.at(i).isHighSurrogate() && i + 1 < cell.size() && cell.at(i + 1).isLowSurrogate())
            ++i;
        else if (cell.at(i).isSurrogate())
            cell[i] = QChar::ReplacementCharacter;
    }
    return cell;
}

// Builds one record body in memory with chained little-endian writers; appendTo prefixes the
// 2-byte type and the 2-byte body length.
class Record
{
public:
    explicit Record(quint16 type) : m_type(type) {}
    Record& u8(quint8 v)
    {
        m_body.append(char(v));
        return *this;
    }
    Record& u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        m_body.append(b, 2);
        return *this;
    }
    Record& u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        m_body.append(b, 4);
        return *this;
    }
    Record& f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        char b[8];
        qToLittleEndian(bits, b);
        m_body.append(b, 8);
        return *this;
    }
    // The characters of an XLUnicodeString after its length: one option byte,
    // then Latin-1 when every character fits, UTF-16LE otherwise.
    Record& chars(const QString& text)
    {
        // A single character at or above U+0100 switches the whole string to two bytes per
        // character.
        const bool latin1 =
            std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
        u8(latin1 ? 0x00 : 0x01);
        if (latin1) {
            m_body.append(text.toLatin1());
        } else {
            for (QChar c : text)
                u16(c.unicode());
        }
        return *this;
    }
    // The length counts UTF-16 units, the same units chars writes; string8 is used only for short
    // names, the font name and HojaN.
    Record& string16(const QString& text) { return u16(quint16(text.size())).chars(text); }
    Record& string8(const QString& text) { return u8(quint8(text.size())).chars(text); }
    void appendTo(QByteArray& out) const
    {
        char head[4];
        qToLittleEndian(m_type, head);
        qToLittleEndian(quint16(m_body.size()), head + 2);
        out.append(head, 4).append(m_body);
    }

private:
    quint16 m_type;
    QByteArray m_body;
};

// kind is 0x0005 for the workbook globals and 0x0010 for a sheet, as the callers pass it.
void bof(QByteArray& out, quint16 kind)
{
    Record(kBof).u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0).u32(0x0006).appendTo(out);
}

void font(QByteArray& out, bool bold)
{
    Record(kFont)
        .u16(200) // 10 points
        .u16(0)
        .u16(0x7FFF) // automatic colour
        .u16(bold ? 700 : 400)
        .u16(0)
        .u8(0)
        .u8(2) // swiss family
        .u8(0)
        .u8(0)
        .string8(QStringLiteral("Arial"))
        .appendTo(out);
}

void xf(QByteArray& out, quint16 fontIndex, bool style)
{
    Record(kXf)
        .u16(fontIndex)
        .u16(0)                       // number format General
        .u16(style ? 0xFFF5 : 0x0001) // style XF (parent none) or cell XF of style 0, locked
        .u8(0x20)                     // bottom aligned
        .u8(0)
        .u8(0)
        .u8(style ? 0x00 : 0xF8) // a cell XF owns its attributes
        .u32(0)
        .u32(0)
        .u16(0x20C0)
        .appendTo(out);
}

QString sheetName(int index)
{
    return QStringLiteral("Hoja%1").arg(index + 1);
}

qint64 recordSize(const QByteArray& bytes)
{
    return bytes.size();
}

} // namespace

// Maps errno values to the texts users see; codes not listed fall back to the C library's message
// in the local 8-bit encoding.
QString fileErrorText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("no queda espacio en el disco");
    case EACCES:
    case EPERM:
        return QStringLiteral("no tiene permiso para escribir en esa carpeta o archivo");
    case EROFS:
        return QStringLiteral("la carpeta es de solo lectura");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("la carpeta no existe");
    case EISDIR:
        return QStringLiteral("ya existe una carpeta con ese nombre");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("el archivo está en uso");
    case ENAMETOOLONG:
        return QStringLiteral("el nombre del archivo es demasiado largo");
    case EILSEQ:
        return QStringLiteral("el nombre del archivo contiene caracteres que no se pueden usar");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

XlsWriter::XlsWriter(QString path) : m_path(std::move(path)) {}

// Dropping the writer without finish deletes the spool, which QTemporaryFile removes by default,
// and leaves the target untouched.
XlsWriter::~XlsWriter()
{
    discard();
}

bool XlsWriter::fail(const QString& cause)
{
    // Only the first failure is kept, so a later fail in the same export does not hide its cause.
    if (m_error.isEmpty())
        m_error = QStringLiteral("No se pudo escribir el archivo %1: %2.")
                      .arg(QDir::toNativeSeparators(m_path), cause);
    qCWarning(lcXls) << m_error;
    // After discard, m_open is false and addRow and finish return false until begin runs again.
    discard();
    return false;
}

void XlsWriter::discard()
{
    m_spool.reset();
    m_open = false;
}

void XlsWriter::cancel()
{
    discard();
}

bool XlsWriter::begin(const QStringList& headers)
{
    // Everything from an earlier export is cleared, so the same writer can begin again after a
    // failure.
    m_headers = headers;
    m_sheets.clear();
    m_error.clear();
    const QFileInfo target(m_path);
    // A NUL would cut the name short and the file would land elsewhere.
    if (!isStorableText(m_path))
        return fail(fileErrorText(EILSEQ));
    // The spool is a hidden .name.XXXXXX.spool file in the target folder, so a folder that cannot
    // be written fails here, before any row is encoded.
    m_spool = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") +
                                               target.fileName() + QStringLiteral(".XXXXXX.spool"));
    errno = 0;
    if (!m_spool->open())
        return fail(fileErrorText(errno ? errno : EACCES));
    m_open = true;
    return startSheet();
}

bool XlsWriter::startSheet()
{
    Sheet sheet;
    sheet.spoolStart = m_spool->pos();
    m_sheets << sheet;
    QByteArray row;
    for (int col = 0; col < m_headers.size(); ++col)
        appendCell(row, 0, col, m_headers.at(col), kHeaderXf);
    // The header fills row 0; data rows start at row 1.
    m_sheets.last().rows = 1;
    return writeSpool(row);
}

bool XlsWriter::addRow(const QList<Cell>& cells)
{
    if (!m_open)
        return false;
    // Example: after the 65,535th data row a sheet's rows equals 65,536, so the next row opens a
    // sheet whose header is row 0 and puts the data in its row 1; each sheet holds 65,535 data
    // rows.
    if (m_sheets.last().rows == kRowsPerSheet && !startSheet())
        return false;
    const int row = m_sheets.last().rows++;
    QByteArray bytes;
    for (int col = 0; col < cells.size(); ++col)
        appendCell(bytes, row, col, cells.at(col), kCellXf);
    return writeSpool(bytes);
}

void XlsWriter::appendCell(QByteArray& out, int row, int col, const Cell& cell, quint16 xfIndex) const
{
    // Empty text and std::monostate write no record, leaving the cell blank; a number becomes a
    // NUMBER record and any other text a LABEL.
    if (const auto* text = std::get_if<QString>(&cell)) {
        if (text->isEmpty())
            return;
        Record(kLabel)
            .u16(quint16(row))
            .u16(quint16(col))
            .u16(xfIndex)
            .string16(cellText(*text))
            .appendTo(out);
    } else if (const auto* number = std::get_if<double>(&cell)) {
        Record(kNumber).u16(quint16(row)).u16(quint16(col)).u16(xfIndex).f64(*number).appendTo(out);
    }
}

bool XlsWriter::writeSpool(const QByteArray& bytes)
{
    errno = 0;
    // QFile may fail without setting errno; a short write is then reported as a full disk.
    if (m_spool->write(bytes) != bytes.size())
        return fail(fileErrorText(errno ? errno : ENOSPC));
    m_sheets.last().spoolSize += bytes.size();
    return true;
}

QByteArray XlsWriter::sheetHead(int index) const
{
    QByteArray out;
    bof(out, 0x0010);
    // The row range ends one past the last used row, the header plus the data rows; the columns
    // span the headers.
    Record(kDimensions)
        .u32(0)
        .u32(quint32(m_sheets.at(index).rows))
        .u16(0)
        .u16(quint16(m_headers.size()))
        .u16(0)
        .appendTo(out);
    // The first sheet is the selected and shown one.
    const quint16 options = index == 0 ? 0x06B6 : 0x00B6;
    Record(kWindow2).u16(options).u16(0).u16(0).u16(0x40).u16(0).u16(0).u16(0).u32(0).appendTo(out);
    return out;
}

// Its size depends only on the number of sheets: a missing offset is written as 0, which is how
// writeContainer measures it before the offsets are known.
QByteArray XlsWriter::globals(const QList<qint64>& sheetOffsets) const
{
    QByteArray out;
    bof(out, 0x0005);
    Record(kCodepage).u16(1200).appendTo(out); // UTF-16
    Record(kWindow1)
        .u16(0)
        .u16(0)
        .u16(0x4000)
        .u16(0x2000)
        .u16(0x0038)
        .u16(0)
        .u16(0)
        .u16(1)
        .u16(0x0258)
        .appendTo(out);
    // Font index 4 does not exist in BIFF: four plain fonts, the bold one is index 5.
    for (int i = 0; i < 4; ++i)
        font(out, false);
    font(out, true);
    // XFs 0 to 14 are style XFs; 15 is the plain cell XF on font 0 and 16 the cell XF on the bold
    // font 5, matching kCellXf and kHeaderXf.
    for (int i = 0; i < 15; ++i)
        xf(out, 0, true);
    xf(out, 0, false);
    xf(out, 5, false);
    Record(kStyle).u16(0x8000).u8(0).u8(0xFF).appendTo(out); // "Normal"
    for (int i = 0; i < m_sheets.size(); ++i)
        Record(kBoundSheet)
            .u32(quint32(sheetOffsets.value(i)))
            .u8(0)
            .u8(0)
            .string8(sheetName(i))
            .appendTo(out);
    Record(kEof).appendTo(out);
    return out;
}

bool XlsWriter::finish()
{
    if (!m_open)
        return false;
    errno = 0;
    // Buffered spool bytes are pushed out here, so a write failure is reported before the workbook
    // is built.
    if (!m_spool->flush())
        return fail(fileErrorText(errno ? errno : ENOSPC));

    const QFileInfo target(m_path);
    // The workbook goes to a hidden reserved name in the target folder and replaces the target
    // only through the rename below.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() +
                        QStringLiteral(".XXXXXX"));
    temp.setAutoRemove(false);
    errno = 0;
    if (!temp.open())
        return fail(fileErrorText(errno ? errno : EACCES));
    const QString tempPath = temp.fileName();
    temp.close();

    // writeContainer has already recorded its failure through fail; only the partial file is left
    // to delete.
    const bool written = writeContainer(tempPath);
    if (!written) {
        QFile::remove(tempPath);
        return false;
    }
    if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int error = errno;
        QFile::remove(tempPath);
        return fail(fileErrorText(error));
    }
    discard();
    return true;
}

namespace {

// Closes and lets go of what writeContainer opened; false when a close failed.
bool closeContainer(const GsfLibrary& lib, GsfOutput* sink, GsfOutfile* ole, GsfOutput* stream)
{
    // Every object is closed and released even after a failed close; ok only records whether all
    // closes succeeded.
    bool ok = true;
    if (stream) {
        ok = lib.outputClose(stream) && ok;
        lib.objectUnref(stream);
    }
    if (ole) {
        // A GsfOutfile is a GsfOutput, its first member (GSF_OUTPUT without the type check).
        ok = lib.outputClose(reinterpret_cast<GsfOutput*>(ole)) && ok;
        lib.objectUnref(ole);
    }
    if (sink) {
        // Closing the container closes its sink too.
        if (!lib.outputIsClosed(sink))
            ok = lib.outputClose(sink) && ok;
        lib.objectUnref(sink);
    }
    return ok;
}

} // namespace

bool XlsWriter::writeContainer(const QString& tempPath)
{
    FILE* file = std::fopen(QFile::encodeName(tempPath).constData(), "wb");
    if (!file)
        return fail(fileErrorText(errno));

    // Sheet offsets follow from the size of the globals, which do not depend on them.
    qint64 offset = recordSize(globals({}));
    QList<qint64> offsets;
    QList<QByteArray> heads;
    for (int i = 0; i < m_sheets.size(); ++i) {
        offsets << offset;
        heads << sheetHead(i);
        // Each sheet takes its head, its spooled cells and a 4-byte EOF record with an empty body.
        // Example: globals of 900 bytes, heads of 40 bytes and spools of 1,000 and 500 bytes give
        // offsets 900 and 900+40+1,000+4 = 1,944.
        offset += heads.last().size() + m_sheets.at(i).spoolSize + 4;
    }

    errno = 0;
    // Loaded here, on the first spreadsheet; without it nothing is written and the failure is reported.
    const GsfLibrary& lib = gsf();
    // Each object is created only when the one before it exists, so an unloaded library or a
    // failed step leaves stream null, ok false and every put skipped.
    GsfOutput* sink =
        lib.loaded ? lib.outputStdioNewFile(QFile::encodeName(tempPath).constData(), file, TRUE) : nullptr;
    GsfOutfile* ole = sink ? lib.outfileMsoleNew(sink) : nullptr;
    GsfOutput* stream = ole ? lib.outfileNewChild(ole, "Workbook", FALSE) : nullptr;
    bool ok = stream != nullptr;

    // Once a write fails, later puts write nothing, so ok keeps the first failure.
    const auto put = [&](const QByteArray& bytes) {
        ok = ok && lib.outputWrite(stream, gsize(bytes.size()), reinterpret_cast<const guint8*>(bytes.constData()));
    };
    put(globals(offsets));
    QByteArray eof;
    Record(kEof).appendTo(eof);
    for (int i = 0; i < m_sheets.size() && ok; ++i) {
        put(heads.at(i));
        ok = ok && m_spool->seek(m_sheets.at(i).spoolStart);
        for (qint64 left = m_sheets.at(i).spoolSize; ok && left > 0;) {
            // An empty read means the spool ended early or failed; it stops this sheet and every
            // later one.
            const QByteArray chunk = m_spool->read(std::min<qint64>(left, kSpoolChunk));
            ok = !chunk.isEmpty();
            put(chunk);
            left -= chunk.size();
        }
        put(eof);
    }
    // The errno of a failed write is kept before the closes below can change it.
    int error = errno;
    ok = closeContainer(lib, sink, ole, stream) && ok;
    if (ok) {
        errno = 0;
        // The file is flushed and synced only when the container closed cleanly, so the bytes are
        // on disk before finish renames it.
        ok = std::fflush(file) == 0 && ::fsync(fileno(file)) == 0;
    }
    if (!ok && errno)
        error = errno;
    ok = std::fclose(file) == 0 && ok;
    // The error text prefers the write's errno, then one from flush, sync or close, and falls back
    // to EIO.
    if (!ok && error == 0)
        error = errno ? errno : EIO;
    return ok ? true : fail(fileErrorText(error));
}

} // namespace kavuro
