/*
 * Builds the input files for the card-import tests. A HolderLine holds one holder's seven cells,
 * with a filled-in name, email and zero amounts by default. cellsOf turns a list of HolderLines
 * into rows, csvText joins a header and those rows into CSV text, and writeBytes saves the result.
 * convertWithLibreOffice can then run soffice on the saved CSV to get a spreadsheet copy of the
 * same data.
 */
#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace kavuro::test {

// One card holder as a test writes it into a file, every cell as text.
struct HolderLine
{
    // Empty by default, so each test must set it; a row left without a number is refused by the
    // check.
    QString number;
    QString first = QStringLiteral("Lupita");
    QString last = QStringLiteral("Muñoz");
    QString email = QStringLiteral("lupita@example.com");
    QString wallet = QStringLiteral("0");
    QString points = QStringLiteral("0");
    // Empty by default, so a file carries a NIP only when a test sets one.
    QString nip;

    // The order matches kHolderHeader, so each cell lands under its own heading.
    QStringList cells() const { return {number, first, last, email, wallet, points, nip}; }
};

inline const QStringList kHolderHeader = {QStringLiteral("Num.Tarjeta"), QStringLiteral("Nombre"),
                                          QStringLiteral("Apellido"),    QStringLiteral("Correo"),
                                          QStringLiteral("Saldo Monedero"), QStringLiteral("Puntos"),
                                          QStringLiteral("NIP")};

// A CSV text: fields quoted where they must be (RFC 4180), CRLF line ends.
inline QString csvText(const QStringList& header, const QList<QStringList>& rows, QChar separator)
{
    // Quotes a cell only when it contains the separator, a double quote or a newline; inner quotes
    // are doubled, so a"b is written as "a""b".
    const auto line = [separator](const QStringList& cells) {
        QStringList out;
        // The cell is taken by value, so replace() edits this copy and not the caller's list.
        for (QString cell : cells) {
            if (cell.contains(separator) || cell.contains(u'"') || cell.contains(u'\n'))
                cell = u'"' + cell.replace(u'"', QStringLiteral("\"\"")) + u'"';
            out << cell;
        }
        return out.join(separator) + QStringLiteral("\r\n");
    };
    QString text = line(header);
    for (const QStringList& row : rows)
        text += line(row);
    return text;
}

inline QList<QStringList> cellsOf(const QList<HolderLine>& lines)
{
    QList<QStringList> rows;
    for (const HolderLine& line : lines)
        rows << line.cells();
    return rows;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Returns true only when the file opened and every byte was written; a short write counts as a
    // failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// LibreOffice turns a UTF-8, comma separated file into `format` ("xlsx",
// "ods") next to it; the empty text when it did, else why not.
inline QString convertWithLibreOffice(const QString& csvPath, const QString& format, const QString& profile)
{
    // Returns an empty path when soffice is not on the search path, which is the case reported
    // just below.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return QStringLiteral("LibreOffice (soffice) is not installed: no .xlsx/.ods file can be saved by it");
    QProcess process;
    // The output file goes into the CSV's own folder. The -env:UserInstallation option makes
    // soffice use the profile folder the caller passes in.
    process.start(soffice, {QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless"),
                            QStringLiteral("--infilter=CSV:44,34,76,1"), QStringLiteral("--convert-to"), format,
                            QStringLiteral("--outdir"), QFileInfo(csvPath).path(), csvPath});
    // A timeout or a non-zero exit code both return soffice's standard error text as the reason.
    if (!process.waitForFinished(180000) || process.exitCode() != 0)
        return QStringLiteral("soffice failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

} // namespace kavuro::test
