/*
 * Voids a stored wallet load from the records screen, with the registry wired to printVoidReceipt
 * as the program wires it. The admin session names a till whose POS printer is either the test
 * CUPS queue or a name no installed printer has. The void is stored in both cases. With the queue,
 * the PDF it writes is read back with pdftotext and compared line by line with voidReceiptLines
 * for the same void. Without it, a warning must follow the success message.
 */
#include "Database.h"
#include "PrintedPdf.h"
#include "ReceiptBuilder.h"
#include "RecordsScreens.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "ScreenTestHelpers.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillRepository.h"
#include "TillTestData.h"
#include "VoidReceipt.h"
#include "VoidReceiptPrint.h"
#include "frmRegistros.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Collapses runs of blanks and drops empty lines, so layout spacing in the PDF does not count
// against the built receipt lines.
QStringList printedLines(const QString& pdf)
{
    QStringList lines =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(u'\n');
    for (QString& line : lines)
        line = line.simplified();
    lines.removeAll(QString());
    return lines;
}

} // namespace

// The void receipt printed on the till's POS printer, as the program wires
// it: the records screen from the registry with the tills' receipt printer.
class tst_voidprint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void receiptOnTheTillPrinter_data();
    void receiptOnTheTillPrinter();
};

void tst_voidprint::receiptOnTheTillPrinter_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("the till's printer") << true;
    QTest::newRow("a printer not installed here") << false;
}

void tst_voidprint::receiptOnTheTillPrinter()
{
    QFETCH(bool, installed);
    const QString queue = qEnvironmentVariable("KAVURO_TEST_PRINTER");
    const QString folder = qEnvironmentVariable("KAVURO_TEST_PRINTER_OUT");
    // Only the installed case needs the queue and its output folder; the missing-printer case
    // always runs.
    if (installed && (queue.isEmpty() || folder.isEmpty()))
        QSKIP("no test CUPS queue (KAVURO_TEST_PRINTER, started by scripts/test)");
    EngineFixture fx(Engine::Sqlite);
    setCompany(fx.main(), fx.dialect(), {});
    addCard(fx.main(), fx.dialect(), {.wallet = Money::fromHundredths(10000)});
    // RETURNING gives the new TransID. The single :amount binds both SumAmount and Amount to 40.00
    // in the dialect's money form.
    const qint64 load = insertReturningKey(
        fx.main(),
        QStringLiteral(
            "INSERT INTO TransTab (RetailerNum, CardSerial, CustomerNum, Point, SumAmount, Amount, "
            "PosReceiptNum, AuthorizationNum, Cashier, CashierID) VALUES ('Centro', '1001', "
            "'CustomerNum', 0, :amount, :amount, 'R-8', '', 'Ana López', 1) RETURNING TransID"),
        {{QStringLiteral("amount"), fx.dialect().moneyValue(Money::fromHundredths(4000))}});
    TillRow till;
    till.CajaNombre = QStringLiteral("CAJA-1");
    till.ImpresoraPos = installed ? queue : QStringLiteral("Impresora que no existe");
    TillRepository(fx.database().ConfigConnection()).insert(till);
    ScreenContext context(fx.database(), fx.dialogs());
    CurrentUserInfo admin = cashier();
    // The session user is the helper cashier with its role changed to Admin.
    admin.Role = QStringLiteral("Admin");
    context.setSession({.user = admin, .tillCode = till.CajaNombre, .companyHeader = {}});

    ScreenRegistry registry;
    registerRecordsScreens(registry, printVoidReceipt);
    std::unique_ptr<QWidget> widget(registry.create(screenkeys::records(), context));
    auto* screen = qobject_cast<frmRegistros*>(widget.get());
    QVERIFY(screen);
    showActive(screen);
    // Row 0 is the only row, the load inserted above.
    screen->list()->selectRow(0);
    // PDFs already in the folder are listed first so waitForNewPdf can tell the new one apart.
    const QStringList before = installed ? pdfsIn(folder) : QStringList();
    // The answer is queued before the click because the reason dialog is modal; it fills txtMotivo
    // and presses the dialog's button.
    answerModals({fillAndPress({{QStringLiteral("txtMotivo"), QStringLiteral("Cliente se arrepintió")}})});
    QTest::mouseClick(child<QPushButton>(screen, QStringLiteral("cmdAnular")), Qt::LeftButton);

    // The void is found by its link to the load; an ID above 0 shows it was stored.
    const qint64 voidId =
        scalar(fx.main(), QStringLiteral("SELECT TransID FROM TransTab WHERE LinkedTransID = :id"),
               {{QStringLiteral("id"), load}})
            .toLongLong();
    QVERIFY(voidId > 0); // stored whatever the printer does
    QStringList messages{QStringLiteral("Operación anulada. Folio %1.").arg(voidId)};
    if (!installed) {
        messages << QStringLiteral("La anulación quedó guardada, pero no se imprimió su recibo: la impresora "
                                   "\"Impresora que no existe\" no está instalada en esta PC.");
        QCOMPARE(fx.dialogs().messageTexts(), messages);
        return;
    }
    QCOMPARE(fx.dialogs().messageTexts(), messages);
    const QString pdf = waitForNewPdf(folder, before);
    QVERIFY2(!pdf.isEmpty(), "the queue produced no PDF");
    // Expected lines are built from the stored void and normalised the same way as the printed
    // ones.
    QStringList expected = voidReceiptLines(VoidTicket::read(fx.main(), voidId));
    for (QString& line : expected)
        line = line.simplified();
    expected.removeAll(QString());
    QCOMPARE(printedLines(pdf), expected);
    // These two checks make sure the compared lines really name the voided load and the reason
    // given.
    QVERIFY(expected.contains(QStringLiteral("Anula la operacion: %1").arg(load)));
    QVERIFY(expected.contains(QStringLiteral("Motivo: Cliente se arrepintió")));
}

QTEST_MAIN(tst_voidprint)
#include "tst_voidprint.moc"
