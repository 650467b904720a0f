/*
 * Draws receipt text line by line on a Qt printer after checking that the named or default printer
 * exists and is not stopped. Any failure is logged under kavuro.till.receipt and reported as false
 * rather than thrown. print() splits the CR LF text into lines, and printLines() paints them in
 * the receipt font, starting a new page once the page height is passed.
 */
#include "ReceiptPrinter.h"

#include <QFont>
#include <QFontMetrics>
#include <QLoggingCategory>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStringList>

Q_LOGGING_CATEGORY(lcReceipt, "kavuro.till.receipt")

namespace kavuro {

namespace {

QFont receiptFont(QPaintDevice* device)
{
    // The static initialiser registers the substitution once per process; later calls only build
    // the font.
    static const bool substituted = [] {
        QFont::insertSubstitution(QStringLiteral("Century Gothic"), QStringLiteral("URW Gothic"));
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("Century Gothic"), 8, QFont::Bold);
    // Built again for the device, so the point size is measured at the printer's resolution.
    return QFont(font, device);
}

bool printLines(QPrinter& printer, const QStringList& lines)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    painter.setFont(receiptFont(&printer));
    const QFontMetrics metrics(painter.font(), &printer);
    // The page is measured in device pixels at the printer's resolution, the same units as the
    // font metrics taken for that device.
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int lineHeight = metrics.lineSpacing();
    // The first baseline sits one ascent down, so the top line is drawn inside the page.
    int y = metrics.ascent();
    for (const QString& line : lines) {
        if (y > page.height()) {
            if (!printer.newPage())
                break;
            y = metrics.ascent();
        }
        painter.drawText(0, y, line);
        y += lineHeight;
    }
    return painter.end();
}

} // namespace

bool ReceiptPrinter::print(const QString& receiptText, const QString& printerName)
{
    try {
        // Qt quietly prints elsewhere when asked for a printer that is not installed.
        if (!printerName.isEmpty() && QPrinterInfo::printerInfo(printerName).isNull()) {
            qCWarning(lcReceipt) << "no printer named" << printerName;
            return false;
        }
        // A stopped queue would keep the receipt and print it whenever it is
        // started again, long after the customer left: it does not print.
        const QPrinterInfo info =
            printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(printerName);
        if (!info.isNull() && info.state() == QPrinter::Error) {
            qCWarning(lcReceipt) << "the printer" << info.printerName() << "is stopped";
            return false;
        }
        QPrinter printer(QPrinter::HighResolution);
        if (!printerName.isEmpty())
            printer.setPrinterName(printerName);
        if (!printer.isValid()) {
            qCWarning(lcReceipt) << "no printer named" << printerName;
            return false;
        }
        printer.setDocName(QStringLiteral("Recibo"));
        QStringList lines = receiptText.split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast(); // the text ends with a line break
        return printLines(printer, lines);
    } catch (const std::exception& e) {
        qCWarning(lcReceipt) << "printing failed:" << e.what();
        return false;
    }
}

} // namespace kavuro
