/*
 * Reads report output back as text for tests. It runs pdftotext, pdfinfo and unrtf through runTool
 * and turns their output into simplified, non-empty lines. It also offers an in-order matcher and
 * copies produced files to a folder for looking at.
 */
#include "ReadBack.h"

#include "PrintedPdf.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextDocument>

namespace kavuro::test {

namespace {

QStringList simplifiedLines(const QString& text)
{
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        const QString s = line.simplified();
        if (!s.isEmpty())
            lines << s;
    }
    return lines;
}

} // namespace

QList<QStringList> pdfPages(const QString& pdf)
{
    const QString text =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QList<QStringList> pages;
    // pdftotext ends each page with a form feed; empty chunks are dropped, so the trailing one
    // adds no page.
    for (const QString& page : text.split(u'\f')) {
        QStringList lines = simplifiedLines(page);
        if (!lines.isEmpty())
            pages << lines;
    }
    return pages;
}

QStringList rtfLines(const QString& rtf)
{
    // unrtf's text mode shows only the ASCII fallbacks of \\uN escapes; its
    // HTML mode keeps every character.
    QTextDocument document;
    document.setHtml(runTool(QStringLiteral("unrtf"), {QStringLiteral("--html"), rtf}));
    return simplifiedLines(document.toPlainText());
}

int pdfPageCount(const QString& pdf)
{
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                           .match(runTool(QStringLiteral("pdfinfo"), {pdf}));
    // Gives 0 when pdfinfo's output has no Pages line.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

bool inOrder(const QStringList& lines, const QStringList& expected, QString* missing)
{
    // at only moves forward and each match consumes its line. For lines a, b, a and expected a, a,
    // the matches are at 0 and 2; expected a, a, a fails with missing set to a.
    qsizetype at = 0;
    for (const QString& want : expected) {
        while (at < lines.size() && lines[at] != want)
            ++at;
        if (at == lines.size()) {
            if (missing)
                *missing = want;
            return false;
        }
        ++at;
    }
    return true;
}

void keepForLooking(const QString& file, const QString& name)
{
    const QString folder = qEnvironmentVariable("KAVURO_REPORT_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(name);
    // QFile::copy does not overwrite, so an older copy is removed first.
    QFile::remove(target);
    QFile::copy(file, target);
}

} // namespace kavuro::test
