/*
 * Checks a wallet-payment receipt end to end. ReceiptBuilder turns a fixed company, card row and
 * request into lines, and ReceiptPrinter sends their text to the CUPS queue named in
 * KAVURO_TEST_PRINTER. The PDF that queue writes into KAVURO_TEST_PRINTER_OUT is read back with
 * the poppler tools and compared line for line. A second case expects print to return false for a
 * queue name that no printer has.
 */
#include "PrintedPdf.h"
#include "ReceiptBuilder.h"
#include "ReceiptPrinter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// A payment of 30 from a wallet that held 100.00, so the card row already carries the 70.00 left;
// the es_MX locale fixes how the builder writes amounts.
QStringList paymentReceipt()
{
    CompanyRules company;
    company.CompanyName = QStringLiteral("Abarrotes Doña Lupe");
    company.Address = QStringLiteral("Av. Juárez 12");
    company.Postal = QStringLiteral("44100");
    company.Phone1 = QStringLiteral("33 3614 0000");
    company.TaxNumber = QStringLiteral("ADL010101AB1");
    TransTabRow row;
    row.RetailerNum = QStringLiteral("Centro");
    row.CardSerial = QStringLiteral("1001");
    row.FirstName = QStringLiteral("Lupita");
    row.LastName = QStringLiteral("Ramírez");
    row.sDate = QDateTime(QDate(2026, 12, 15), QTime(10, 30));
    row.AvailableAmount = Money::fromHundredths(7000);
    row.Cashier = QStringLiteral("Administrador General");
    row.CashierID = 1;
    ReceiptRequest request;
    request.wallet = true;
    request.isPayment = true;
    request.TransID = 4711;
    request.previousBalance = QStringLiteral("100.00");
    request.typedAmount = QStringLiteral("30");
    return ReceiptBuilder::lines(company, row, request, QLocale(QStringLiteral("es_MX")));
}

} // namespace

// A receipt printed on a real CUPS queue (cups-pdf) and read back from the
// PDF it produced.
class tst_receiptprint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void printsOneDocumentWithTheReceiptLines();
    void unknownPrinterFailsQuietly();
};

void tst_receiptprint::printsOneDocumentWithTheReceiptLines()
{
    const QString printer = qEnvironmentVariable("KAVURO_TEST_PRINTER");
    const QString folder = qEnvironmentVariable("KAVURO_TEST_PRINTER_OUT");
    if (printer.isEmpty() || folder.isEmpty())
        QSKIP("no test CUPS queue (KAVURO_TEST_PRINTER, started by scripts/test)");
    // The PDFs already in the folder are listed first, so that only a file this print adds counts
    // as its output.
    const QStringList before = pdfsIn(folder);
    const QStringList lines = paymentReceipt();

    QVERIFY(ReceiptPrinter::print(ReceiptBuilder::text(lines), printer));
    const QString pdf = waitForNewPdf(folder, before);
    QVERIFY2(!pdf.isEmpty(), "the queue produced no PDF");
    // The extra half second gives a second document the chance to appear; the count below must
    // then still be one.
    QTest::qWait(500);
    QStringList after = pdfsIn(folder);
    for (const QString& old : before)
        after.removeAll(old);
    QCOMPARE(after.size(), 1); // one receipt, one document

    QVERIFY(runTool(QStringLiteral("pdfinfo"), {pdf})
                .contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))));
    QVERIFY2(runTool(QStringLiteral("pdffonts"), {pdf}).contains(QLatin1String("Gothic")),
             "printed in a Century Gothic look-alike");
    QStringList printed =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(u'\n');
    // pdftotext -layout pads lines with spaces and separates pages with a form feed, so both sides
    // drop blank lines and bare form feeds before being compared.
    for (QString& line : printed)
        line = line.trimmed();
    printed.removeAll(QString());
    printed.removeAll(QStringLiteral("\f"));
    QStringList expected = lines;
    expected.removeAll(QString());
    QCOMPARE(printed, expected);
}

void tst_receiptprint::unknownPrinterFailsQuietly()
{
    QVERIFY(!ReceiptPrinter::print(ReceiptBuilder::text(paymentReceipt()),
                                   QStringLiteral("NoSuchPrinter-kavuro")));
}

QTEST_MAIN(tst_receiptprint)
#include "tst_receiptprint.moc"
