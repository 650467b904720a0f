/*
 * Helpers for print tests that read a PDF written by a print queue: runTool runs command-line
 * checks, and waitForNewPdf polls a folder against an earlier pdfsIn listing.
 */
#include "PrintedPdf.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace kavuro::test {

QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QStringList pdfsIn(const QString& folder)
{
    QStringList found;
    for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
        found << info.absoluteFilePath();
    return found;
}

QString waitForNewPdf(const QString& folder, const QStringList& before)
{
    QElapsedTimer timer;
    timer.start();
    qint64 lastSize = -1;
    while (timer.elapsed() < 60000) {
        QStringList now = pdfsIn(folder);
        for (const QString& old : before)
            now.removeAll(old);
        // Polls every 200 ms and keeps waiting while there is no new file or more than one; a file
        // is taken only after two polls see the same nonzero size.
        if (now.size() == 1) {
            const qint64 size = QFileInfo(now.first()).size();
            if (size > 0 && size == lastSize &&
                runTool(QStringLiteral("pdfinfo"), {now.first()}).contains(QLatin1String("Pages:")))
                return now.first();
            lastSize = size;
        }
        QTest::qWait(200);
    }
    return {};
}

} // namespace kavuro::test
