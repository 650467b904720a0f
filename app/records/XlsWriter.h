#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

class QTemporaryFile;

namespace kavuro {

// Writes an Excel 97-2003 workbook (BIFF8 records in an OLE2 container).
// Rows are appended one by one and spooled to disk, so a large export does
// not sit in memory. The header row is repeated at the top of every sheet;
// a sheet holds 65,536 rows and the rows go on on the next sheet. The file is
// written under a temporary name in the target folder and only renamed to
// its final name when complete, so a failed export leaves no half file.
class XlsWriter
{
public:
    // A cell: empty, a text, or a number a spreadsheet can add up.
    using Cell = std::variant<std::monostate, QString, double>;

    static constexpr int kRowsPerSheet = 65536;

    explicit XlsWriter(QString path);
    ~XlsWriter();
    XlsWriter(const XlsWriter&) = delete;
    XlsWriter& operator=(const XlsWriter&) = delete;

    // Starts the file with the header row; false (see errorText) when the
    // folder cannot be written.
    bool begin(const QStringList& headers);
    bool addRow(const QList<Cell>& cells);
    // Writes the workbook and puts it under its final name.
    bool finish();
    // Drops the file (an interrupted export).
    void cancel();

    // Spanish text of the first failure, with its cause.
    const QString& errorText() const { return m_error; }
    int sheetCount() const { return m_sheets.size(); }

private:
    struct Sheet
    {
        qint64 spoolStart = 0;
        qint64 spoolSize = 0;
        int rows = 0;
    };

    bool startSheet();
    void appendCell(QByteArray& out, int row, int col, const Cell& cell, quint16 xf) const;
    bool writeSpool(const QByteArray& bytes);
    QByteArray globals(const QList<qint64>& sheetOffsets) const;
    QByteArray sheetHead(int index) const;
    bool writeContainer(const QString& tempPath);
    bool fail(const QString& cause);
    void discard();

    QString m_path;
    QStringList m_headers;
    std::unique_ptr<QTemporaryFile> m_spool;
    QList<Sheet> m_sheets;
    QString m_error;
    bool m_open = false;
};

// The Spanish text for a failed file operation (errno).
QString fileErrorText(int error);

} // namespace kavuro
