/*
 * Prints a branch-layout report of 100 generated rows on a CUPS queue named by the environment,
 * then reads back the PDF the queue drops into a folder. The test is skipped unless both
 * environment variables are set. The folder's PDFs are listed before printing so the new file can
 * be told apart. Its page count and the first line of each page are compared with the report's own
 * pagination. The totals on the last page are also checked.
 */
#include "PrintedPdf.h"
#include "ReadBack.h"
#include "ReportLayouts.h"
#include "ReportOutput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

using namespace kavuro;
using namespace kavuro::reports;
using namespace kavuro::test;

namespace {

// Builds count rows with the columns in the order the branch layout reads them. Every row has the
// same branch and cashier IDs cycle 2, 3, 4. Odd rows carry 0.10 in Amount and 0.00 in Amount2,
// even rows the reverse with 0.20, and each row has 0.10 Point and a default Money in Point2.
RowSet branchRows(int count)
{
    RowSet rows({QStringLiteral("RetailerNum"), QStringLiteral("CashierID"), QStringLiteral("Amount"),
                 QStringLiteral("Amount2"), QStringLiteral("Point"), QStringLiteral("Point2")});
    for (int i = 0; i < count; ++i)
        rows.append({ReportValue(QStringLiteral("Peñasco")), ReportValue(std::int64_t(2 + i % 3)),
                     ReportValue(Money::fromHundredths(i % 2 ? 10 : 0)),
                     ReportValue(Money::fromHundredths(i % 2 ? 0 : 20)),
                     ReportValue(Money::fromHundredths(10)), ReportValue(Money())});
    return rows;
}

} // namespace

// A report printed on a real CUPS queue (cups-pdf) and read back.
class tst_reportprint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void printsTheWholeReportAsOneJob();
};

void tst_reportprint::printsTheWholeReportAsOneJob()
{
    const QString printer = qEnvironmentVariable("KAVURO_TEST_PRINTER");
    const QString folder = qEnvironmentVariable("KAVURO_TEST_PRINTER_OUT");
    if (printer.isEmpty() || folder.isEmpty())
        QSKIP("no test CUPS queue (KAVURO_TEST_PRINTER, started by scripts/test)");
    ReportHeading heading;
    heading.companyName = QStringLiteral("Abarrotes Doña Lupe");
    heading.period = ReportPeriod::of(QDate(2026, 3, 1), QDate(2026, 3, 31));
    heading.locale = QLocale(QStringLiteral("es_MX"));
    Report report(ReportLayouts::rptSucursal(heading));
    report.setDataSource(branchRows(100));
    // The comparison below fails unless installedPrinter hands back exactly the queue name from
    // the environment.
    report.setPrinterName(ReportOutput::installedPrinter(printer));
    QCOMPARE(report.printerName(), printer);

    const QStringList before = pdfsIn(folder);
    const OutputResult result = ReportOutput::printToReportPrinter(report);
    QVERIFY2(result.ok(), qPrintable(result.message));
    const QString pdf = waitForNewPdf(folder, before);
    QVERIFY2(!pdf.isEmpty(), "the queue produced no PDF");
    // Extra time lets any second job land before the count, so a report sent as one job per page
    // would show up as more than one new file.
    QTest::qWait(500);
    QCOMPARE(pdfsIn(folder).size(), before.size() + 1); // one job for all pages

    // At least two pages are needed, or the single-job check above would prove nothing.
    QVERIFY(report.pageCount() >= 2);
    QCOMPARE(pdfPageCount(pdf), report.pageCount());
    const QList<QStringList> pages = pdfPages(pdf);
    QCOMPARE(pages.size(), report.pageCount());
    for (const QStringList& page : pages)
        QCOMPARE(page.first(), QStringLiteral("Abarrotes Doña Lupe Movimientos de Sucursal"));
    // With 100 rows, 50 odd rows of 0.10 give $5.00 and 50 even rows of 0.20 give $10.00. The 100
    // points of 0.10 give 10.00, and Point2 stays 0.00.
    QVERIFY(pages.last().contains(QStringLiteral("Totales $5.00 $10.00 10.00 0.00")));
}

QTEST_MAIN(tst_reportprint)
#include "tst_reportprint.moc"
