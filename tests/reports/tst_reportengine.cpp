/*
 * Tests the banded report engine on in-memory row sets, without a database: value formatting per
 * locale, group and report sums, group footers, detail notes and page breaks, pages laid out again
 * after being dropped, runs driven by the event loop, and PDF, RTF and printer output. A shared
 * grouped layout and row builder feed most tests. Each test builds a Report, sets its data source,
 * then runs it, lays out pages one at a time, starts it in the event loop or hands it to an
 * exporter. The export tests check the status, the message and which files remain in a temporary
 * directory.
 */
#include "ReadBack.h"
#include "Report.h"
#include "ReportOutput.h"
#include "RtfWriter.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <stdexcept>

using namespace kavuro;
using namespace kavuro::reports;
using namespace kavuro::test;

// Lets QTest keep these types as data columns for QFETCH.
Q_DECLARE_METATYPE(kavuro::reports::ReportValue)
Q_DECLARE_METATYPE(kavuro::reports::ReportFormat)

namespace {

// Builds a 100 × 14 text box at x bound to field. A summary box gets "Sum" after its field name,
// and every box is tied to ghGrp, the only group groupedLayout declares.
ReportControl box(const QString& field, double x, ReportFormat format = ReportFormat::None,
                  SummaryKind summary = SummaryKind::None)
{
    ReportControl c;
    c.name = field + (summary == SummaryKind::None ? QString() : QStringLiteral("Sum"));
    c.kind = ControlKind::TextBox;
    c.dataField = field;
    c.format = format;
    c.summary = summary;
    c.summaryGroup = QStringLiteral("ghGrp");
    c.rect = QRectF(x, 0, 100, 14);
    return c;
}

// Groups by "Grp"; each group's footer shows its sum, its last row's name
// and the running report sum.
ReportLayout groupedLayout()
{
    ReportLayout layout;
    layout.name = QStringLiteral("prueba");
    layout.locale = QLocale(QStringLiteral("es_MX"));
    layout.pageHeader = ReportBand{QStringLiteral("PageHeader"), 20, {}};
    ReportControl page;
    page.name = QStringLiteral("lblPage");
    page.rect = QRectF(0, 0, 200, 14);
    layout.pageHeader.controls.push_back(page);
    ReportGroup group;
    group.groupColumn = QStringLiteral("Grp");
    group.header = ReportBand{QStringLiteral("ghGrp"), 16, {box(QStringLiteral("Grp"), 0)}};
    group.footer = ReportBand{QStringLiteral("gfGrp"),
                              16,
                              {box(QStringLiteral("Amt"), 0, ReportFormat::Number, SummaryKind::Group),
                               box(QStringLiteral("Name"), 120),
                               box(QStringLiteral("Amt"), 240, ReportFormat::Currency, SummaryKind::Report)}};
    // Both Amt summaries would otherwise be named AmtSum, so the report-wide one is renamed to
    // keep control names apart.
    group.footer.controls[2].name = QStringLiteral("AmtTotal");
    layout.groups = {group};
    layout.detail =
        ReportBand{QStringLiteral("Detail"),
                   14,
                   {box(QStringLiteral("Name"), 0), box(QStringLiteral("Amt"), 120, ReportFormat::Number)}};
    layout.pageFooter = ReportBand{QStringLiteral("PageFooter"), 14, {}};
    // Runs for each page header, so the caption appears once on every page.
    layout.PageHeader_Format = [](BandFormat& band) {
        band.setCaption(QStringLiteral("lblPage"), QStringLiteral("Encabezado"));
    };
    // Applies to the detail band only; the group footer's Name box keeps the row's lowercase text.
    layout.Detail_Format = [](BandFormat& band) {
        band.setText(QStringLiteral("Name"), band.text(QStringLiteral("Name")).toUpper());
    };
    return layout;
}

// `groups` groups of `perGroup` rows of 0.10 each.
RowSet groupedRows(int groups, int perGroup)
{
    RowSet rows({QStringLiteral("Grp"), QStringLiteral("Name"), QStringLiteral("Amt")});
    for (int g = 0; g < groups; ++g)
        for (int i = 0; i < perGroup; ++i)
            rows.append({ReportValue(QStringLiteral("G%1").arg(g)),
                         ReportValue(QStringLiteral("fila%1-%2").arg(g).arg(i)),
                         ReportValue(Money::fromHundredths(10))});
    // Rows come group after group, so each group is one unbroken run; 0.10 is held as 10
    // hundredths, so the sums stay exact.
    return rows;
}

// Collects a page's text items in layout order, leaving out rule items, which carry no text to
// compare.
QStringList texts(const ReportPage& page)
{
    QStringList out;
    for (const PageItem& item : page.items)
        if (!item.rule)
            out << item.text;
    return out;
}

} // namespace

// The banded engine without a database: formats, groups and sums, the page
// collection, runs in the event loop, and files that are never left half written.
class tst_reportengine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void formats_data();
    void formats();
    void groupsSumExactlyAndFootersShowTheLastRow();
    void notesFollowTheirRowOnItsPage();
    void pagesLaidOutAgainAreTheSame();
    void startedRunShowsPagesBeforeItEnds();
    void cancelledExportLeavesNoFile_data();
    void cancelledExportLeavesNoFile();
    void failedPageLeavesNoFile_data();
    void failedPageLeavesNoFile();
    void rtfEscapes_data();
    void rtfEscapes();
    void missingPrinterIsReported();
};

// es_MX groups thousands with commas and puts the minus before the symbol; es_ES swaps the
// separators, so 123450 hundredths read 1.234,50. A plain integer 7 is taken as whole units and
// shows $7.00, a date drops its time, and a null value gives an empty text whatever the format.
void tst_reportengine::formats_data()
{
    QTest::addColumn<ReportValue>("value");
    QTest::addColumn<ReportFormat>("format");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    const auto m = [](qint64 h) { return ReportValue(Money::fromHundredths(h)); };
    QTest::newRow("currency grouped") << m(123456789) << ReportFormat::Currency << "es_MX"
                                      << "$1,234,567.89";
    QTest::newRow("currency negative") << m(-20) << ReportFormat::Currency << "es_MX"
                                       << "-$0.20";
    QTest::newRow("currency zero") << m(0) << ReportFormat::Currency << "es_MX"
                                   << "$0.00";
    QTest::newRow("number four digits es_ES") << m(123450) << ReportFormat::Number << "es_ES"
                                              << "1.234,50";
    QTest::newRow("number thousand") << m(100000) << ReportFormat::Number << "es_MX"
                                     << "1,000.00";
    QTest::newRow("whole number as amount")
        << ReportValue(std::int64_t(7)) << ReportFormat::Currency << "es_MX"
        << "$7.00";
    QTest::newRow("date") << ReportValue(QDateTime(QDate(2026, 3, 5), QTime(23, 59))) << ReportFormat::Date
                          << "es_MX"
                          << "05/03/2026";
    QTest::newRow("text") << ReportValue(QStringLiteral("Peña")) << ReportFormat::None << "es_MX"
                          << "Peña";
    QTest::newRow("null") << ReportValue() << ReportFormat::Currency << "es_MX"
                          << "";
}

void tst_reportengine::formats()
{
    QFETCH(ReportValue, value);
    QFETCH(ReportFormat, format);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(formatValue(value, format, QLocale(locale)), expected);
}

// With 250 rows of 0.10 per group, each group footer sums to 25.00 and the running report sum
// after group g is 25 × (g + 1), so $100.00 appears only in the last footer.
void tst_reportengine::groupsSumExactlyAndFootersShowTheLastRow()
{
    Report report(groupedLayout());
    // 0.10 added 1,000 times is 99.9999999999986 in binary floating point.
    report.setDataSource(groupedRows(4, 250));
    QVERIFY(report.run());
    QVERIFY(report.pageCount() > 4);
    QStringList all;
    for (int i = 0; i < report.pageCount(); ++i)
        all << texts(*report.page(i));
    for (int g = 0; g < 4; ++g) {
        // Searches for the footer sum after the group's header text so each match is that group's
        // own footer; the checks below rely on footer items following the control order: sum, last
        // row's name, running total.
        const qsizetype at =
            all.indexOf(QStringLiteral("25.00"), g == 0 ? 0 : all.indexOf(QStringLiteral("G%1").arg(g)));
        QVERIFY(at > 0);
        QCOMPARE(all[at + 1], QStringLiteral("fila%1-249").arg(g)); // the group's last row, unhooked
        QCOMPARE(all[at + 2], QStringLiteral("$%1.00").arg(25 * (g + 1)));
    }
    QCOMPARE(all.count(QStringLiteral("$100.00")), 1);
    // The page header caption is set once per page, so its count matches the page count.
    QCOMPARE(all.count(QStringLiteral("Encabezado")), report.pageCount());
    QVERIFY(all.contains(QStringLiteral("FILA3-249"))); // Detail_Format ran on the detail
    // A continued group shows its header again at the top of the next page.
    QCOMPARE(texts(*report.page(1)).mid(0, 2),
             QStringList({QStringLiteral("Encabezado"), QStringLiteral("G0")}));
}

void tst_reportengine::notesFollowTheirRowOnItsPage()
{
    ReportLayout layout = groupedLayout();
    // A tall note: the first page ends where a row's note no longer fits under it.
    layout.detailNote = ReportBand{QStringLiteral("Nota"), 100, {box(QStringLiteral("Note"), 20)}};
    layout.DetailNote_Format = [](BandFormat& band) {
        band.setText(QStringLiteral("Note"), QStringLiteral("Nota: ") + band.text(QStringLiteral("Note")));
    };
    // Every third row has a note; the others a Null or an empty text.
    RowSet rows(
        {QStringLiteral("Grp"), QStringLiteral("Name"), QStringLiteral("Amt"), QStringLiteral("Note")});
    // All 400 rows are in G0. Rows with i % 3 == 0, that is 0, 3, … 399, carry a note, 134 in all;
    // other odd rows have a null note and other even rows an empty text, and neither may produce a
    // note band.
    for (int i = 0; i < 400; ++i)
        rows.append({ReportValue(QStringLiteral("G0")), ReportValue(QStringLiteral("fila%1").arg(i)),
                     ReportValue(Money::fromHundredths(10)),
                     i % 3 == 0 ? ReportValue(QStringLiteral("n%1").arg(i))
                                : (i % 2 ? ReportValue() : ReportValue(QString()))});
    Report report(layout);
    report.setDataSource(rows);
    QVERIFY(report.run());
    QVERIFY(report.pageCount() > 2);
    QStringList all;
    for (int i = 0; i < report.pageCount(); ++i) {
        const QStringList page = texts(*report.page(i));
        // A page never opens with a note cut off from its row.
        QVERIFY2(!page.value(2).startsWith(QStringLiteral("Nota")), qPrintable(page.join(u'|')));
        all << page;
    }
    int notes = 0;
    for (int i = 0; i < 400; ++i) {
        const qsizetype at = all.indexOf(QStringLiteral("FILA%1").arg(i));
        QVERIFY(at > 0);
        // A detail row gives its name then its amount, so its note, if any, is the item right
        // after those two.
        const bool hasNote = all.value(at + 2).startsWith(QStringLiteral("Nota"));
        QCOMPARE(hasNote, i % 3 == 0);
        if (hasNote) {
            QCOMPARE(all.value(at + 2), QStringLiteral("Nota: n%1").arg(i));
            ++notes;
        }
    }
    QCOMPARE(notes, 134);
    // 400 rows of 0.10 make the group sum 40.00.
    QVERIFY(all.contains(QStringLiteral("40.00"))); // notes add nothing to the sums
}

// Lays out every page once and records its texts, then reads the pages from last to first; pages
// no longer held must be laid out again and match what was recorded, and the page one past the end
// gives null.
void tst_reportengine::pagesLaidOutAgainAreTheSame()
{
    Report report(groupedLayout());
    report.setDataSource(groupedRows(7, 90));
    QList<QStringList> first;
    while (report.layoutNextPage())
        first << texts(*report.page(report.pageCount() - 1));
    QVERIFY(report.pageCount() > 12); // more than the pages kept in memory
    for (int i = report.pageCount() - 1; i >= 0; --i)
        QCOMPARE(texts(*report.page(i)), first[i]);
    QVERIFY(!report.page(report.pageCount()));
}

// 20 groups of 5000 rows make a run long enough to emit pagesAdded many times. The lambda records
// a count only when that page can be read while the run is still incomplete, so a positive value
// below the final count proves pages were readable mid-run, and the last signal's count must equal
// the final page count.
void tst_reportengine::startedRunShowsPagesBeforeItEnds()
{
    Report report(groupedLayout());
    report.setDataSource(groupedRows(20, 5000));
    QSignalSpy added(&report, &Report::pagesAdded);
    QSignalSpy finished(&report, &Report::finished);
    int seenWhileRunning = 0;
    connect(&report, &Report::pagesAdded, &report, [&](int count) {
        if (!report.isComplete() && report.page(count - 1))
            seenWhileRunning = count;
    });
    report.start();
    QVERIFY(finished.wait(60000));
    QVERIFY(added.count() > 1);
    QVERIFY(seenWhileRunning > 0);
    QVERIFY(seenWhileRunning < report.pageCount());
    QCOMPARE(added.last().first().toInt(), report.pageCount());
}

void tst_reportengine::cancelledExportLeavesNoFile_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::newRow("pdf") << true;
    QTest::newRow("rtf") << false;
}

void tst_reportengine::cancelledExportLeavesNoFile()
{
    QFETCH(bool, pdf);
    QTemporaryDir dir;
    const auto exporter = pdf ? &ReportOutput::exportPdf : &ReportOutput::exportRtf;
    // The callback's first argument is a page count; stopAtThree returns false once it reaches 3,
    // and the exporter reports Cancelled.
    const auto stopAtThree = [](int pages, std::size_t, std::size_t) { return pages < 3; };

    Report report(groupedLayout());
    report.setDataSource(groupedRows(3, 200));
    const QString fresh = dir.filePath(QStringLiteral("nuevo"));
    const OutputResult cancelled = exporter(report, fresh, stopAtThree);
    QCOMPARE(cancelled.status, OutputResult::Cancelled);
    QVERIFY(!QFile::exists(fresh));

    // An earlier file of that name stays as it was.
    const QString existing = dir.filePath(QStringLiteral("anterior"));
    QFile old(existing);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("anterior");
    old.close();
    Report again(groupedLayout());
    again.setDataSource(groupedRows(3, 200));
    QCOMPARE(exporter(again, existing, stopAtThree).status, OutputResult::Cancelled);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("anterior"));
    // Only the earlier file is in the directory, so the cancelled export left nothing beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("anterior")});

    // Run to the end, the same report replaces it; a folder that is not there fails.
    const OutputResult done = exporter(again, existing, {});
    QVERIFY2(done.ok(), qPrintable(done.message));
    QCOMPARE(done.pages, again.pageCount());
    if (pdf)
        QCOMPARE(pdfPageCount(existing), again.pageCount());
    // A path under folders that do not exist fails with a message about the write.
    const OutputResult nowhere = exporter(again, dir.filePath(QStringLiteral("no/hay/carpeta")), {});
    QCOMPARE(nowhere.status, OutputResult::Failed);
    QVERIFY(nowhere.message.startsWith(QStringLiteral("No se pudo escribir el archivo")));
}

void tst_reportengine::failedPageLeavesNoFile_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<bool>("earlierFile");
    QTest::newRow("pdf, new name") << true << false;
    QTest::newRow("pdf, over an earlier file") << true << true;
    QTest::newRow("rtf, new name") << false << false;
    QTest::newRow("rtf, over an earlier file") << false << true;
}

// A page that cannot be laid out part-way through: no half report under the
// chosen name (an earlier file stays), and the message says what failed.
void tst_reportengine::failedPageLeavesNoFile()
{
    QFETCH(bool, pdf);
    QFETCH(bool, earlierFile);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("reporte"));
    // The QFile closes when this block ends, so the earlier content is on disk before the export
    // runs.
    if (earlierFile) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("anterior");
    }
    ReportLayout layout = groupedLayout();
    // Replaces the uppercasing hook, so Name is the raw text; it throws on the 151st row of G1,
    // after more than two pages are laid out.
    layout.Detail_Format = [](BandFormat& band) {
        if (band.text(QStringLiteral("Name")) == QLatin1String("fila1-150"))
            throw std::runtime_error("valor imposible");
    };
    Report report(layout);
    report.setDataSource(groupedRows(3, 200));
    const OutputResult result = (pdf ? &ReportOutput::exportPdf : &ReportOutput::exportRtf)(report, path, {});

    QCOMPARE(result.status, OutputResult::Failed);
    QVERIFY2(report.pageCount() > 2, "the failure comes after some pages were written");
    // The page named in the message equals pageCount after the failure.
    QVERIFY2(result.message.contains(QStringLiteral("no se pudo preparar la página %1 (valor imposible)")
                                         .arg(report.pageCount())),
             qPrintable(result.message));
    QVERIFY2(result.message.contains(QStringLiteral("No se guardó el archivo")), qPrintable(result.message));
    if (earlierFile) {
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("anterior"));
    }
    // Hidden files are listed too, so a hidden partial file left behind would fail this check.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             earlierFile ? QStringList{QStringLiteral("reporte")} : QStringList());
}

void tst_reportengine::rtfEscapes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("rtf");
    QTest::newRow("plain") << "Totales" << QByteArray("Totales");
    QTest::newRow("ñ and accents") << "Peña Núñez" << QByteArray("Pe{\\u241n}a N{\\u250u}{\\u241n}ez");
    QTest::newRow("braces and backslash") << "{a}\\b" << QByteArray("\\{a\\}\\\\b");
    QTest::newRow("beyond 32767") << QString(QChar(0xFF04)) << QByteArray("{\\u-252?}");
}

void tst_reportengine::rtfEscapes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, rtf);
    QCOMPARE(RtfWriter::escape(text), rtf);
}

// A printer name that is not installed gives Failed, with a message quoting that name.
void tst_reportengine::missingPrinterIsReported()
{
    Report report(groupedLayout());
    report.setDataSource(groupedRows(1, 3));
    report.setPrinterName(QStringLiteral("NoSuchPrinter-kavuro"));
    const OutputResult result = ReportOutput::printToReportPrinter(report);
    QCOMPARE(result.status, OutputResult::Failed);
    QCOMPARE(result.message, QStringLiteral("La impresora \"NoSuchPrinter-kavuro\" no está instalada."));
}

QTEST_MAIN(tst_reportengine)
#include "tst_reportengine.moc"
