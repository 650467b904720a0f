/*
 * Drives the report screens through their widgets on a ReportDesk database. The list screen
 * frmReportesListas opens a maximized frmCustomPreview from its radio options and row
 * double-clicks, and the preview's menu, export, print, page navigation and zoom are then
 * exercised. Dialogs are scripted through desk.dialogs(): answers, typed texts, file names and
 * printers are queued before the action that asks for them, and the messages shown are recorded
 * for checking. Report content is read from the laid-out page items through reportTexts, or from
 * exported PDF and RTF files. Large generated reports from bigReport cover incremental layout,
 * cancelling and export of pages not yet laid out.
 */
#include "Database.h"
#include "LotSeed.h"
#include "ReadBack.h"
#include "Report.h"
#include "ReportFixture.h"
#include "ReportLayouts.h"
#include "ReportRepository.h"
#include "ReportViewer.h"
#include "ScreenFixture.h"
#include "ScreenKeys.h"
#include "ScreenTestHelpers.h"
#include "Seed.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "frmCustomPreview.h"
#include "frmReportesListas.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kavuro;
using namespace kavuro::reports;
using namespace kavuro::test;

namespace {

const QString kTill = QStringLiteral("CAJA-REPORTES");
// Compared as an exact string, including the leading space, against the messages the screen shows.
const QString kNoPrinter =
    QStringLiteral(" Existe un error en la conexión con la impresora seleccionada verifique "
                   "esto en configuracion de Impresoras");

// The report fixture in a file database with its cashiers and branches, a
// till whose report printer is not installed, and the clock on 20 March 2026.
struct ReportDesk : ScreenFixture
{
    // With withData false, only the Operator rows are deleted, and the list tests then expect
    // empty lists for every option.
    explicit ReportDesk(bool withData = true)
    {
        if (withData) {
            ReportFixture::make().store(main(), dialect());
            ReportFixture::storeStaff(main());
        } else {
            runSql(main(), QStringLiteral("DELETE FROM Operator"));
        }
        // The till's printers name one that is not installed, so a report that checks its printer
        // shows kNoPrinter.
        addTill(config(), kTill, QStringLiteral("Impresora que no existe"),
                QStringLiteral("Impresora que no existe"));
        setTill(kTill);
        setCompanyHeader({QStringLiteral("Abarrotes Doña Lupe"), {}});
        // With the clock on 20 March, the list screen's pickers start on 1 and 21 March, as the
        // first test asserts.
        setNow(QDateTime(QDate(2026, 3, 20), QTime(10, 0)));
    }
};

// Every text the report prints, page by page, after running it to the end.
QStringList reportTexts(Report& report)
{
    QStringList texts;
    // run lays the report out to the end; if it fails, no text is returned at all.
    if (!report.run())
        return texts;
    for (int i = 0; i < report.pageCount(); ++i)
        for (const PageItem& item : report.page(i)->items)
            texts << item.text;
    return texts;
}

void doubleClickRow(QTableView* list, int row)
{
    list->selectRow(row);
    // Clicks land on the centre of the row's second column, inside the viewport.
    const QRect cell = list->visualRect(list->model()->index(row, 1));
    // A person's double-click: the first click, then the second one.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
}

// Many rows of cashier movements: a report of several hundred pages.
RowSet manyMovements(int rows)
{
    // Columns in the order the cashier layout reads them.
    RowSet set({QStringLiteral("TransID"), QStringLiteral("sDate"), QStringLiteral("RetailerNum"),
                QStringLiteral("CashierID"), QStringLiteral("Cashier"), QStringLiteral("CardSerial"),
                QStringLiteral("Amount"), QStringLiteral("Amount2"), QStringLiteral("Point"),
                QStringLiteral("Point2")});
    // Each row carries 0.10 Amount, 0.20 Amount2, 0.10 Point and 0.00 Point2, so 400 rows total
    // $40.00, $80.00, 40.00 and 0.00. The cashier ID steps every 5000 rows: rows 0 to 4999 are
    // cashier 2, rows 5000 to 9999 cashier 3.
    for (int i = 0; i < rows; ++i)
        set.append({ReportValue(std::int64_t(i + 1)), ReportValue(QDateTime(QDate(2026, 3, 1), QTime(9, 0))),
                    ReportValue(QStringLiteral("Centro")), ReportValue(std::int64_t(2 + i / 5000)),
                    ReportValue(QStringLiteral("María Pérez")), ReportValue(QStringLiteral("1001")),
                    ReportValue(Money::fromHundredths(10)), ReportValue(Money::fromHundredths(20)),
                    ReportValue(Money::fromHundredths(10)), ReportValue(Money::fromHundredths(0))});
    return set;
}

std::unique_ptr<Report> bigReport(int rows)
{
    // Only company and period are set; print date and locale keep their defaults.
    ReportHeading heading;
    heading.companyName = QStringLiteral("Abarrotes Doña Lupe");
    heading.period = ReportPeriod::of(QDate(2026, 3, 1), QDate(2026, 3, 31));
    auto report = std::make_unique<Report>(ReportLayouts::rptCajeros(heading));
    report->setDataSource(manyMovements(rows));
    return report;
}

// With KAVURO_REPORT_SHOTS naming a folder (a run under a real X server),
// the whole screen as it is now, for looking at.
void shootScreen(const QString& name)
{
    // Without the variable, nothing is captured and no time is spent waiting.
    const QString folder = qEnvironmentVariable("KAVURO_REPORT_SHOTS");
    if (folder.isEmpty())
        return;
    // Gives windows time to paint before the external import tool grabs the root window.
    QTest::qWait(700);
    runTool(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                       folder + QLatin1Char('/') + name + QStringLiteral(".png")});
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // An unreadable or missing file gives an empty array, which the comparisons then reject.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_reportscreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void doubleClickProducesTheRowsReport_data();
    void doubleClickProducesTheRowsReport();
    void emptyListDoubleClickIsHarmless();
    void balanceReportComesFromItsOption();
    void liabilityReportAsksForTheDay();
    void pointsToExpireAndTheirMail();
    void previewMenuAndWindow();
    void exportThroughTheSaveDialog_data();
    void exportThroughTheSaveDialog();
    void replacingAFileAsksFirst();
    void navigationAndZoom();
    void cancelledExportLeavesNoFile();

private:
    QTemporaryDir m_dir;
};

void tst_reportscreens::doubleClickProducesTheRowsReport_data()
{
    // mode selects the radio option, with 1 to 3 indexing the options array in the test. row is
    // the list row double-clicked, key and name the texts it must fill in, layout and title the
    // report it must open, rows its row count. printerMessage tells whether the missing-printer
    // warning is expected.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("printerMessage");

    // In March: card 1001 has 121 movements, María (ID 2) the same 121, and
    // the branch "Cent_o" one, which a pattern match would mix with "Centro".
    QTest::newRow("card holder") << 1 << 0 << "1001"
                                 << "Lupita Ramírez"
                                 << "rptTarjetas"
                                 << "Movimientos de TarjetaHabiente" << 121 << true;
    QTest::newRow("cashier") << 2 << 1 << "2"
                             << "María Pérez"
                             << "rptCajeros"
                             << "Movimientos de Cajeros" << 121 << false;
    QTest::newRow("branch") << 3 << 2 << "Cent_o"
                            << "Sucursal Poniente"
                            << "rptSucursal"
                            << "Movimientos de Sucursal" << 1 << false;
}

void tst_reportscreens::doubleClickProducesTheRowsReport()
{
    QFETCH(int, mode);
    QFETCH(int, row);
    QFETCH(QString, key);
    QFETCH(QString, name);
    QFETCH(QString, layout);
    QFETCH(QString, title);
    QFETCH(int, rows);
    QFETCH(bool, printerMessage);

    ReportDesk desk;
    frmReportesListas screen(desk.context());
    screen.resize(900, 600);
    showActive(&screen);
    QCOMPARE(child<QDateEdit>(&screen, QStringLiteral("DTPicker1"))->date(), QDate(2026, 3, 1));
    QCOMPARE(child<QDateEdit>(&screen, QStringLiteral("DTPicker2"))->date(), QDate(2026, 3, 21));
    // The end date moves to 31 March so the period matches the fixture's March counts in the rows
    // column.
    child<QDateEdit>(&screen, QStringLiteral("DTPicker2"))->setDate(QDate(2026, 3, 31));
    const char* options[] = {"optClientes", "OptCajeros", "OptSucursales"};
    // Picking the option refills lvwCustomer, and listMode must then report the same mode number.
    child<QRadioButton>(&screen, QString::fromLatin1(options[mode - 1]))->click();
    QCOMPARE(screen.listMode(), mode);

    auto* list = child<QTableView>(&screen, QStringLiteral("lvwCustomer"));
    shootScreen(QStringLiteral("catalogue-") +
                QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    doubleClickRow(list, row);
    QCOMPARE(text(&screen, QStringLiteral("txtCardNum")), key);
    QCOMPARE(text(&screen, QStringLiteral("txtName")), name);
    QVERIFY(screen.preview());
    // Either check passes, since the maximized flag may be reported through isMaximized or the
    // window state alone.
    QVERIFY(screen.preview()->isMaximized() || screen.preview()->windowState() & Qt::WindowMaximized);
    Report* report = screen.preview()->report();
    QCOMPARE(report->layout().name, layout);
    QCOMPARE(int(report->dataSource().rowCount()), rows);
    // Only the card holder statement checks its printer, so only that row expects the warning.
    QCOMPARE(desk.dialogs().messageTexts().contains(kNoPrinter), printerMessage);
    shootScreen(QStringLiteral("preview-") +
                QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));

    const QStringList texts = reportTexts(*report);
    // Every expected text must be a whole page item; rptTarjetas alone is exempt from "Totales".
    for (const QString& expected :
         {title, QStringLiteral("Abarrotes Doña Lupe"), QStringLiteral("01/03/2026"),
          QStringLiteral("31/03/2026"), QStringLiteral("Totales")})
        QVERIFY2(texts.contains(expected) ||
                     (layout == QLatin1String("rptTarjetas") && expected == "Totales"),
                 qPrintable(expected));
    screen.preview()->close();
}

void tst_reportscreens::emptyListDoubleClickIsHarmless()
{
    ReportDesk desk(false);
    frmReportesListas screen(desk.context());
    screen.resize(900, 600);
    showActive(&screen);
    for (const char* option : {"optClientes", "OptCajeros", "OptSucursales"}) {
        child<QRadioButton>(&screen, QString::fromLatin1(option))->click();
        auto* list = child<QTableView>(&screen, QStringLiteral("lvwCustomer"));
        QCOMPARE(list->model()->rowCount(), 0);
        // Clicks on the empty viewport, then direct activations of a missing row 0 and of -1, must
        // neither open a preview nor show a message.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
        Q_EMIT screen.rowActivated(0); // no row 0: nothing to report on
        Q_EMIT screen.rowActivated(-1);
    }
    QVERIFY(!screen.preview());
    QVERIFY(desk.dialogs().messages.isEmpty());
}

void tst_reportscreens::balanceReportComesFromItsOption()
{
    ReportDesk desk;
    frmReportesListas screen(desk.context());
    showActive(&screen);
    auto* list = child<QTableView>(&screen, QStringLiteral("lvwCustomer"));
    QCOMPARE(list->model()->rowCount(), 3);
    // This option opens the report at once, without a double-click, and leaves the list untouched.
    child<QRadioButton>(&screen, QStringLiteral("OptnoUsado"))->click();
    QCOMPARE(screen.listMode(), 1); // the list stays as it was
    QCOMPARE(list->model()->rowCount(), 3);
    QVERIFY(screen.preview());
    Report* report = screen.preview()->report();
    QCOMPARE(report->layout().name, QStringLiteral("rptNoUsado"));
    const QStringList texts = reportTexts(*report);
    for (const QString& expected : {QStringLiteral("Saldo y Puntos "), QStringLiteral("Lupita Ramírez"),
                                    QStringLiteral("José Núñez"), QStringLiteral("Ana Peña")})
        QVERIFY2(texts.contains(expected), qPrintable(expected));
    // Newest card first.
    QVERIFY(texts.indexOf(QStringLiteral("Ana Peña")) < texts.indexOf(QStringLiteral("Lupita Ramírez")));
    // The balance report does not warn about the printer; the statement does.
    QVERIFY(desk.dialogs().messages.isEmpty());
    screen.preview()->close();
}

// "Puntos por vencer" over the pickers' period, and its cards handed to the
// promotional mail: those with an address, each once.
void tst_reportscreens::pointsToExpireAndTheirMail()
{
    ReportDesk desk;
    runSql(desk.main(),
           QStringLiteral("UPDATE Card SET Email = 'lupita@example.com' WHERE CardSerial = '1001'"));
    // Four lots of 10.00 points each: card 1001 on 10 April, 30 April and 1 May, card 1002 on 15
    // April.
    for (const auto& [serial, day] :
         {std::pair{"1001", QDate(2026, 4, 10)}, std::pair{"1001", QDate(2026, 4, 30)},
          std::pair{"1002", QDate(2026, 4, 15)}, std::pair{"1001", QDate(2026, 5, 1)}})
        addLot(desk.main(), desk.dialect(),
               {.serial = QLatin1String(serial), .points = cents(1000), .expiresOn = day});
    frmReportesListas screen(desk.context());
    showActive(&screen);
    // Over 1 to 30 April three lots fall due (the one on 30 April counts), giving 1001 twice, 1002
    // once and a total of 30.00; the 1 May lot is left out.
    child<QDateEdit>(&screen, QStringLiteral("DTPicker1"))->setDate(QDate(2026, 4, 1));
    child<QDateEdit>(&screen, QStringLiteral("DTPicker2"))->setDate(QDate(2026, 4, 30));

    child<QRadioButton>(&screen, QStringLiteral("OptPorVencer"))->click();
    QVERIFY(screen.preview());
    Report* report = screen.preview()->report();
    QCOMPARE(report->layout().name, QStringLiteral("rptPuntosPorVencer"));
    const QStringList texts = reportTexts(*report);
    QVERIFY2(texts.contains(QStringLiteral("01/04/2026")) && texts.contains(QStringLiteral("30/04/2026")),
             qPrintable(texts.join(u'|')));
    QCOMPARE(texts.count(QStringLiteral("1001")), 2);
    QCOMPARE(texts.count(QStringLiteral("1002")), 1);
    QVERIFY(texts.contains(QStringLiteral("30.00"))); // the total
    screen.preview()->close();

    QSignalSpy opened(&screen, &ChildScreen::openScreenRequested);
    // Card 1002 is in the report but has no address, and 1001's two lots yield one recipient, so
    // exactly one address is handed to the mass email screen.
    child<QPushButton>(&screen, QStringLiteral("cmdEmailPorVencer"))->click();
    QCOMPARE(desk.dialogs().messageTexts(), QStringList());
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), screenkeys::massEmail());
    // The second signal argument is a map whose recipients entry is a list of maps, each holding
    // the address under the "to" key.
    const QVariantList recipients = opened.at(0).at(1).toMap().value(screenkeys::recipientsArg()).toList();
    QCOMPARE(recipients.size(), 1);
    QCOMPARE(recipients.at(0).toMap().value(screenkeys::toArg()).toString(),
             QStringLiteral("lupita@example.com"));

    // Nobody with an address in May: nothing is handed on.
    child<QDateEdit>(&screen, QStringLiteral("DTPicker1"))->setDate(QDate(2026, 5, 1));
    child<QDateEdit>(&screen, QStringLiteral("DTPicker2"))->setDate(QDate(2026, 5, 31));
    runSql(desk.main(), QStringLiteral("UPDATE Card SET Email = NULL"));
    child<QPushButton>(&screen, QStringLiteral("cmdEmailPorVencer"))->click();
    QCOMPARE(opened.size(), 1);
    QCOMPARE(desk.dialogs().messageTexts(),
             QStringList{
                 QStringLiteral("Ninguna tarjeta con puntos por vencer entre esas fechas tiene dirección de "
                                "Email: no se envió nada.")});
}

void tst_reportscreens::liabilityReportAsksForTheDay()
{
    ReportDesk desk;
    frmReportesListas screen(desk.context());
    showActive(&screen);
    auto* option = child<QRadioButton>(&screen, QStringLiteral("OptSaldos"));
    QCOMPARE(option->text(), QStringLiteral("Saldos pendientes"));

    // Cancelled: no report.
    option->click();
    QVERIFY(!screen.preview());
    QVERIFY(desk.dialogs().messages.isEmpty());

    // Not a date, then a day still to come, then the 15th of March.
    desk.dialogs().texts << QStringLiteral("31/02/2026") << QStringLiteral("21/03/2026")
                         << QStringLiteral(" 15/3/2026 ");
    option->click();
    QCOMPARE(desk.dialogs().messageTexts(),
             (QStringList{QStringLiteral("Escriba la fecha como dd/mm/aaaa, por ejemplo 20/03/2026."),
                          QStringLiteral("La fecha no puede ser posterior a hoy.")}));
    QVERIFY(screen.preview());
    Report* report = screen.preview()->report();
    QCOMPARE(report->layout().name, QStringLiteral("rptSaldosPendientes"));
    const QStringList texts = reportTexts(*report);
    QVERIFY2(texts.contains(QStringLiteral("Saldos pendientes al 15/03/2026")), qPrintable(texts.join(u'|')));
    QVERIFY(texts.contains(QStringLiteral("Totales")));
    // The repository, run on the same day, gives the rows the report must show; each first-column
    // value must appear as a page item in C-locale text.
    const RowSet expected = ReportRepository(desk.main(), desk.dialect()).liabilities(QDate(2026, 3, 15));
    QVERIFY(expected.rowCount() > 0);
    for (std::size_t i = 0; i < expected.rowCount(); ++i)
        QVERIFY(texts.contains(expected.value(i, 0).text(QLocale::c())));
    screen.preview()->close();

    // An empty answer is today.
    desk.dialogs().clear();
    // An empty answer takes the fixed clock's date, 20/03/2026, with no message.
    desk.dialogs().texts << QString();
    option->click();
    QVERIFY(
        reportTexts(*screen.preview()->report()).contains(QStringLiteral("Saldos pendientes al 20/03/2026")));
    QVERIFY(desk.dialogs().messages.isEmpty());
    screen.preview()->close();
}

void tst_reportscreens::previewMenuAndWindow()
{
    ReportDesk desk;
    frmCustomPreview preview(desk.context());
    QCOMPARE(preview.windowTitle(), QStringLiteral("Vista Previa de Reportes"));
    // Object names and captions, mnemonics included, must match exactly.
    const std::pair<const char*, const char*> captions[] = {{"miFERTF", "&Rich Text Format (RTF)"},
                                                            {"miFEPDF", "&Portable Document Format (PDF)"},
                                                            {"miFPrint", "&Imprimir..."},
                                                            {"miFPrinterSetup", "Impresora Set&up"},
                                                            {"miFClose", "&Cerrar"}};
    for (const auto& [name, caption] : captions)
        QCOMPARE(child<QAction>(&preview, QString::fromLatin1(name))->text(), QString::fromUtf8(caption));
    QCOMPARE(child<QMenu>(&preview, QStringLiteral("mnuFile"))->title(), QStringLiteral("&Archivo"));
    QCOMPARE(child<QMenu>(&preview, QStringLiteral("miFExport"))->title(), QStringLiteral("&Exportar"));
    QVERIFY(child<QAction>(&preview, QStringLiteral("miFSep1"))->isSeparator());
    QVERIFY(child<QAction>(&preview, QStringLiteral("miFSep2"))->isSeparator());

    // The viewer fills the window and follows its size.
    preview.setReport(bigReport(50));
    preview.resize(800, 600);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    auto* viewer = child<ReportViewer>(&preview, QStringLiteral("arvPreview"));
    const int before = viewer->width();
    preview.resize(1000, 700);
    QTRY_COMPARE(viewer->width(), before + 200);

    // Printing: a cancelled print dialog prints nothing and says nothing.
    desk.dialogs().printers.enqueue(std::nullopt);
    child<QAction>(&preview, QStringLiteral("miFPrint"))->trigger();
    QVERIFY(desk.dialogs().messages.isEmpty());
    // Set-up keeps the printer chosen for the report.
    desk.dialogs().printers.enqueue(QStringLiteral("Oficina"));
    child<QAction>(&preview, QStringLiteral("miFPrinterSetup"))->trigger();
    QCOMPARE(preview.report()->printerName(), QStringLiteral("Oficina"));
}

void tst_reportscreens::exportThroughTheSaveDialog_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("filter");
    // The filter is a description and a pattern joined by "| ". Without a typed extension, the
    // upper-case one is appended: "cajeros" is written as "cajeros.PDF" or "cajeros.RTF".
    QTest::newRow("pdf") << "miFEPDF"
                         << "informe.pdf"
                         << "informe.pdf"
                         << "Portable Document Format (*.pdf)| *.pdf";
    QTest::newRow("pdf, default extension") << "miFEPDF"
                                            << "cajeros"
                                            << "cajeros.PDF"
                                            << "Portable Document Format (*.pdf)| *.pdf";
    QTest::newRow("rtf") << "miFERTF"
                         << "informe.rtf"
                         << "informe.rtf"
                         << "Rich Text Format (*.rtf)| *.rtf";
    QTest::newRow("rtf, default extension") << "miFERTF"
                                            << "cajeros"
                                            << "cajeros.RTF"
                                            << "Rich Text Format (*.rtf)| *.rtf";
}

void tst_reportscreens::exportThroughTheSaveDialog()
{
    QFETCH(QString, action);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, filter);
    ReportDesk desk;
    QTemporaryDir dir;
    frmCustomPreview preview(desk.context());

    // Before the report has any page: the dialog, then nothing written and nothing said.
    preview.setReport(bigReport(400));
    QCOMPARE(preview.report()->pageCount(), 0);
    desk.dialogs().fileNames.enqueue(dir.filePath(typed));
    child<QAction>(&preview, action)->trigger();
    QVERIFY(!QFile::exists(dir.filePath(written)));
    QVERIFY(desk.dialogs().messages.isEmpty());

    // Once a page exists the whole report is written, also pages not yet laid out.
    QTRY_VERIFY(preview.report()->pageCount() > 0);
    desk.dialogs().fileNames.enqueue(dir.filePath(typed));
    child<QAction>(&preview, action)->trigger();
    QCOMPARE(desk.dialogs().fileDialogFilters.last(), filter);
    QCOMPARE(desk.dialogs().fileDialogTitles.last(), QString());
    QVERIFY2(QFile::exists(dir.filePath(written)), qPrintable(written));
    QVERIFY(desk.dialogs().messages.isEmpty());
    const QString last = QStringLiteral("Totales $40.00 $80.00 40.00 0.00"); // 400 rows of 0.10 and 0.20
    if (action == QLatin1String("miFEPDF")) {
        const QList<QStringList> pages = pdfPages(dir.filePath(written));
        QCOMPARE(pages.size(), preview.report()->pageCount());
        QVERIFY(pages.first().contains(QStringLiteral("Movimientos desde: 01/03/2026 hasta 31/03/2026")));
        QVERIFY(pages.last().contains(last));
    } else {
        const QStringList lines = rtfLines(dir.filePath(written));
        // The company line may reach the RTF reader split or joined with other text, so the joined
        // text is searched as well.
        QVERIFY(lines.contains(QStringLiteral("Abarrotes Doña Lupe")) ||
                lines.join(u' ').contains("Doña Lupe"));
        QVERIFY(lines.join(u' ').contains(last));
    }
}

void tst_reportscreens::replacingAFileAsksFirst()
{
    ReportDesk desk;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("informe.pdf"));
    // A file already in place, with known contents, to see whether it gets overwritten.
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("anterior");
    old.close();

    frmCustomPreview preview(desk.context());
    preview.setReport(bigReport(20));
    // Waits for the full layout, so the export below has nothing left to lay out.
    QTRY_VERIFY(preview.report()->isComplete());
    desk.dialogs().fileNames.enqueue(path);
    // Answering No to the Yes/No question, which names the file, leaves the old contents as they
    // were.
    desk.dialogs().answers.enqueue(DialogAnswer::No);
    preview.exportPdf();
    QCOMPARE(desk.dialogs().messages.size(), 1);
    QCOMPARE(desk.dialogs().messages.first().buttons, MessageButtons::YesNo);
    QVERIFY(desk.dialogs().messages.first().text.contains(QStringLiteral("informe.pdf")));
    QCOMPARE(contents(path), QByteArray("anterior"));

    desk.dialogs().fileNames.enqueue(path);
    // With Yes the file is replaced, and it must now start with the PDF header bytes.
    desk.dialogs().answers.enqueue(DialogAnswer::Yes);
    preview.exportPdf();
    QCOMPARE(desk.dialogs().messages.size(), 2);
    QVERIFY(contents(path).startsWith("%PDF"));

    // A cancelled save dialog writes nothing and asks nothing.
    preview.exportRtf();
    QCOMPARE(desk.dialogs().messages.size(), 2);
    // Only the PDF written above remains; no RTF was created.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("informe.pdf")});
}

void tst_reportscreens::navigationAndZoom()
{
    ReportDesk desk;
    frmCustomPreview preview(desk.context());
    preview.resize(1000, 800);
    // 60000 rows take long enough to lay out that the first pages can be viewed while layout
    // continues.
    preview.setReport(bigReport(60000));
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    ReportViewer* viewer = preview.viewer();
    auto* pageBox = child<QSpinBox>(&preview, QStringLiteral("txtPagina"));

    // The first pages are shown while the rest is still being laid out.
    QTRY_VERIFY(viewer->pageCount() >= 3);
    QVERIFY(!preview.report()->isComplete());
    QCOMPARE(pageBox->value(), 1);
    // The "+" in the page label marks a page count that is still growing.
    QVERIFY(child<QLabel>(&preview, QStringLiteral("lblPaginas"))->text().contains(u'+'));

    // The viewer counts pages from 0 and the spin box from 1, so typing 3 shows page index 2.
    child<QAction>(&preview, QStringLiteral("actSiguiente"))->trigger();
    QCOMPARE(viewer->currentPage(), 1);
    QCOMPARE(pageBox->value(), 2);
    pageBox->setFocus();
    pageBox->selectAll();
    QTest::keyClicks(pageBox, QStringLiteral("3"));
    QTest::keyClick(pageBox, Qt::Key_Return);
    QCOMPARE(viewer->currentPage(), 2);
    child<QAction>(&preview, QStringLiteral("actAnterior"))->trigger();
    QCOMPARE(viewer->currentPage(), 1);
    child<QAction>(&preview, QStringLiteral("actPrimera"))->trigger();
    QCOMPARE(viewer->currentPage(), 0);
    QVERIFY(!child<QAction>(&preview, QStringLiteral("actAnterior"))->isEnabled());

    // Cancelling keeps the pages laid out so far; "last" goes to the last of them.
    child<QPushButton>(&preview, QStringLiteral("cmdCancelar"))->click();
    QVERIFY(preview.report()->isCancelled());
    const int pages = viewer->pageCount();
    child<QAction>(&preview, QStringLiteral("actUltima"))->trigger();
    QCOMPARE(viewer->currentPage(), pages - 1);
    QCOMPARE(pageBox->value(), pages);
    // showPage refuses an index past the last page laid out and stays where it was.
    QVERIFY(!viewer->showPage(pages)); // no page beyond them
    QCOMPARE(viewer->currentPage(), pages - 1);

    // Paper size in points, so paper width times scale gives pixels on screen.
    const QSizeF paper = preview.report()->layout().pageSize.size(QPageSize::Point);
    auto* zoom = child<QComboBox>(&preview, QStringLiteral("cboZoom"));
    const auto choose = [zoom](const QString& caption) {
        const int index = zoom->findText(caption);
        QVERIFY(index >= 0);
        zoom->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt sends only on user interaction,
        // so the signal is emitted by hand.
        Q_EMIT zoom->activated(index);
    };
    choose(QStringLiteral("Ajustar al ancho"));
    const QSize room = viewer->viewport()->size();
    QVERIFY(paper.width() * viewer->scale() <= room.width());
    // Fit to width must use the viewport's width to within 40 pixels without exceeding it.
    QVERIFY(paper.width() * viewer->scale() > room.width() - 40);
    choose(QStringLiteral("Página completa"));
    QVERIFY(paper.height() * viewer->scale() <= room.height());
    QVERIFY(paper.width() * viewer->scale() <= room.width());
    choose(QStringLiteral("200%"));
    // 200% means twice the real size: points are 1/72 inch, so at 96 dpi the scale is 2 × 96 / 72
    // ≈ 2.67 pixels per point.
    QCOMPARE(viewer->scale(), 2.0 * viewer->logicalDpiX() / 72.0);
    QVERIFY(viewer->widget()->width() > room.width()); // scrolls sideways now
}

void tst_reportscreens::cancelledExportLeavesNoFile()
{
    ReportDesk desk;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("largo.pdf"));
    frmCustomPreview preview(desk.context());
    preview.setReport(bigReport(60000));
    QTRY_VERIFY(preview.report()->pageCount() > 0);
    desk.dialogs().fileNames.enqueue(path);
    // The user presses "Cancelar" while the file is being written.
    QTimer::singleShot(0, &preview, [&preview] {
        QVERIFY(preview.isBusy());
        child<QPushButton>(&preview, QStringLiteral("cmdCancelar"))->click();
    });
    preview.exportPdf();
    // Cancelling the export leaves no file at all in the folder, not even a partial one, and shows
    // no message.
    QVERIFY(!QFile::exists(path));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    QVERIFY(desk.dialogs().messages.isEmpty());
    // Either the preview is no longer busy, or the report was left incomplete by the cancel.
    QVERIFY(!preview.isBusy() || !preview.report()->isComplete());
}

QTEST_MAIN(tst_reportscreens)
#include "tst_reportscreens.moc"
