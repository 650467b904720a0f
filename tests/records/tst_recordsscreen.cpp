/*
 * Checks the records screen against rows seeded straight into TransTab, once for each engine row
 * that addEngineRows supplies. The tests cover which rows today's default period lists and in
 * which columns, how the two date pickers bound a search, how a large list starts as one chunk and
 * fills in the background over connections named "RecordCursor-…", and how the export waits for
 * the whole list before writing and opening the workbook. Each test builds its own fixture and
 * seeds its data before it constructs frmRegistros, because the screen already holds rows right
 * after construction, before it is shown.
 */
#include "Database.h"
#include "RecordsExport.h"
#include "RecordsListModel.h"
#include "ScreenFixture.h"
#include "ScreenTestHelpers.h"
#include "ShadeListRows.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillTestData.h"
#include "frmRegistros.h"

#include <QAbstractItemModelTester>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTest>
#include <QToolButton>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Every seeded row carries the same amounts, 1250 hundredths spent and 62 hundredths of points, so
// only the receipt text and the card serial tell rows apart; the opening test expects these
// amounts to read "12.5" and "0.62".
void store(EngineFixture& fx, const QDateTime& when, const QString& receipt,
           const QString& serial = u"1001"_qs)
{
    addTrans(fx.main(), fx.dialect(),
             {.when = when,
              .serial = serial,
              .point = Money::fromHundredths(62),
              .sum = Money::fromHundredths(1250),
              .receipt = receipt});
}

// `count` rows stored at this instant, in one transaction.
void storeMany(EngineFixture& fx, const QDateTime& when, int count)
{
    // One transaction wraps the whole loop, so thousands of inserts are committed together rather
    // than one by one.
    QSqlDatabase db = fx.main();
    QVERIFY(db.transaction());
    for (int i = 0; i < count; ++i)
        store(fx, when, QString::number(i));
    QVERIFY(db.commit());
}

// Column 8 is "No.Recibo", so each row's receipt text serves as its label, in the order the model
// holds the rows.
QStringList receipts(const frmRegistros& screen)
{
    QStringList shown;
    for (int row = 0; row < screen.records().rowCount(); ++row)
        shown << screen.records().index(row, 8).data().toString();
    return shown;
}

// The screen's background reader registers connections whose names begin with "RecordCursor-"; any
// such name still registered means a reader connection is open.
bool cursorConnectionsOpen()
{
    for (const QString& name : QSqlDatabase::connectionNames())
        if (name.startsWith(u"RecordCursor-"))
            return true;
    return false;
}

// The first sheet as xlrd reads it: its row count, the header row and the
// last row, each cell as [type, value].
QJsonObject readWithXlrd(const QString& path)
{
    // xlrd reads the .xls format, and cell_type gives its numeric type code for each cell, so the
    // caller can tell numbers from text.
    const char* const script = R"(
import json, sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
cells = lambda r: [[sheet.cell_type(r, c), sheet.cell_value(r, c)] for c in range(sheet.ncols)]
print(json.dumps({"rows": sheet.nrows, "header": sheet.row_values(0), "last": cells(sheet.nrows - 1)}))
)";
    QProcess python;
    python.start(u"/usr/bin/python3"_qs, {u"-c"_qs, QString::fromUtf8(script), path});
    // A timeout or a failing script only logs stderr; the missing output then parses to an empty
    // object, and the comparisons that follow fail.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qWarning() << python.readAllStandardError();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

// The records screen on both engines: what it lists, its period search, its
// background fill and its export.
class tst_recordsscreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void opensWithTodayStriped();
    void periodSearch_data();
    void periodSearch();
    void backgroundFillAndClosingDuringIt();
    void exportWaitsForTheWholeListAndOpensTheFile();
};

void tst_recordsscreen::opensWithTodayStriped()
{
    KAVURO_SCREEN_FIXTURE(fx);
    const QDateTime now = QDateTime::currentDateTime();
    addCard(fx.main(), fx.dialect(),
            CardSeed{.serial = u"1001"_qs, .firstName = u"Begoña"_qs, .lastName = u"Muñoz Pérez"_qs});
    // Two rows today and one yesterday, with the default period covering only today; the serial
    // "2002" has no card row, as for a card that was deleted.
    store(fx, test::earlierToday(60), u"a minute ago"_qs);
    store(fx, now.addDays(-1), u"yesterday"_qs);
    store(fx, test::earlierToday(30), u"deleted card"_qs, u"2002"_qs);
    frmRegistros screen(fx.context());
    // The records model keeps the item model's contract.
    QAbstractItemModelTester tester(const_cast<RecordsListModel*>(&screen.records()),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    showActive(&screen);

    QCOMPARE(screen.windowTitle(), u"Registros"_qs);
    QCOMPARE(child<QDateEdit>(&screen, u"DTPicker1"_qs)->date(), now.date());
    QCOMPARE(child<QDateEdit>(&screen, u"DTPicker2"_qs)->date(), now.date());
    // Only today's two rows are listed; yesterday's row falls outside the default period.
    QCOMPARE(receipts(screen), (QStringList{u"a minute ago"_qs, u"deleted card"_qs}));
    QStringList headers;
    for (int column = 0; column < screen.records().columnCount(); ++column)
        headers << screen.records().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    QCOMPARE(headers,
             (QStringList{"Id", "Sucursal", "Nombre", "Apellido", "Fecha", "Compras X", "V.Monedero",
                          "Puntos", "No.Recibo", "Cajero", "Estado", "Tarjeta", "Motivo", "Autorizó"}));
    QStringList first;
    // Column 0, the generated Id, is left out; V.Monedero comes out empty for these rows.
    for (int column = 1; column < screen.records().columnCount(); ++column)
        first << screen.records().index(0, column).data().toString();
    QCOMPARE(first, (QStringList{"Centro", "Begoña", "Muñoz Pérez", now.toString(u"dd/MM/yyyy"), "12.5", "",
                                 "0.62", "a minute ago", "Ana López", "", "1001", "", ""}));
    // The card is gone; its number still says whose the row was.
    QCOMPARE(screen.records().index(1, 2).data().toString(), QString());
    QCOMPARE(screen.records().index(1, 11).data().toString(), u"2002"_qs);
    QVERIFY(screen.list()->alternatingRowColors());
    QCOMPARE(screen.list()->palette().color(QPalette::AlternateBase), listStripeGrey());
    QVERIFY(!screen.filling());
    QVERIFY(fx.dialogs().messages.isEmpty());

    // The accessor a row action reads.
    QVERIFY(!screen.selectedRecord());
    // With row 1 selected, selectedRecord returns that row's stored record, here the one whose
    // card is missing.
    screen.list()->selectRow(1);
    QCOMPARE(screen.selectedRecord()->PosReceiptNum, u"deleted card"_qs);
}

void tst_recordsscreen::periodSearch_data()
{
    QTest::addColumn<int>("first"); // days from today
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("expected");
    // The offsets count days from today for the two pickers. The rows straddle midnight, so the
    // cases show that the second date covers its whole day up to 23:59:59, and that a first date
    // after the second finds nothing.
    QTest::newRow("yesterday to today")
        << -1 << 0 << QStringList{"yesterday 23:59:59", "today 00:00:00", "a minute ago"};
    QTest::newRow("yesterday, to its last second") << -1 << -1 << QStringList{"yesterday 23:59:59"};
    QTest::newRow("first date after the second") << 0 << -1 << QStringList{};
}

void tst_recordsscreen::periodSearch()
{
    KAVURO_SCREEN_FIXTURE(fx);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, expected);
    const QDate today = QDate::currentDate();
    // These rows are stored one second either side of midnight, so a bound placed on the wrong day
    // would move a row into or out of the result.
    store(fx, QDateTime(today.addDays(-1), QTime(23, 59, 59)), u"yesterday 23:59:59"_qs);
    store(fx, QDateTime(today, QTime(0, 0)), u"today 00:00:00"_qs);
    store(fx, test::earlierToday(60), u"a minute ago"_qs);
    frmRegistros screen(fx.context());
    showActive(&screen);

    child<QDateEdit>(&screen, u"DTPicker1"_qs)->setDate(today.addDays(first));
    child<QDateEdit>(&screen, u"DTPicker2"_qs)->setDate(today.addDays(last));
    QTest::mouseClick(child<QToolButton>(&screen, u"cmdfind"_qs), Qt::LeftButton);
    QCOMPARE(receipts(screen), expected);
    // No message is raised, even for the reversed, empty period.
    QVERIFY(fx.dialogs().messages.isEmpty());
}

void tst_recordsscreen::backgroundFillAndClosingDuringIt()
{
    KAVURO_SCREEN_FIXTURE(fx);
    // There are enough rows that construction loads only the first chunk and leaves the rest to
    // the background fill.
    constexpr int kRows = 9000;
    storeMany(fx, test::earlierToday(60), kRows);

    // Left alone, the list fills up in the background.
    {
        frmRegistros screen(fx.context());
        // Before the screen is shown, the model already holds exactly kFirstChunk rows and
        // filling() is still true.
        QCOMPARE(screen.records().rowCount(), RecordsListModel::kFirstChunk);
        QVERIFY(screen.filling());
        // A view that reads ahead from inside the model's own announcements
        // must not see rows the model has not counted yet.
        QAbstractItemModelTester tester(const_cast<RecordsListModel*>(&screen.records()),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        showActive(&screen);
        // QTRY keeps the event loop running, which lets the background fill deliver its rows; up
        // to 60 seconds are allowed.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.filling(), 60000);
        QCOMPARE(screen.records().rowCount(), kRows);
        QVERIFY(!child<QWidget>(&screen, u"prgCarga"_qs)->isVisible());
    }
    // Leaving the block destroyed the screen after its fill, and no reader connection may outlive
    // it.
    QVERIFY(!cursorConnectionsOpen());

    // Closed while filling: the reading stops and its connection goes.
    QPointer<frmRegistros> screen = createRecordsScreen(fx.context(), {}, nullptr);
    showActive(screen);
    QVERIFY(screen->filling());
    QVERIFY(cursorConnectionsOpen());
    // Pressed while rows are still arriving, cmdCerrar must stop the fill, leave fewer than kRows
    // rows and drop the reader connection before the click returns.
    QTest::mouseClick(child<QPushButton>(screen, u"cmdCerrar"_qs), Qt::LeftButton);
    QVERIFY(!screen->filling());
    QVERIFY(screen->records().rowCount() < kRows);
    QVERIFY(!cursorConnectionsOpen());
    // Closing only schedules the deletion, so the posted DeferredDelete events are delivered here
    // to let the QPointer go null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!screen);
    QVERIFY(fx.dialogs().messages.isEmpty());
}

void tst_recordsscreen::exportWaitsForTheWholeListAndOpensTheFile()
{
    KAVURO_SCREEN_FIXTURE(fx);
    // 2500 rows keep the fill running when export is pressed, as the filling() check confirms.
    constexpr int kRows = 2500;
    const QDateTime now = QDateTime::currentDateTime();
    addCard(fx.main(), fx.dialect(),
            CardSeed{.serial = u"1001"_qs, .firstName = u"Begoña"_qs, .lastName = u"Muñoz Pérez"_qs});
    storeMany(fx, test::earlierToday(60), kRows);
    frmRegistros screen(fx.context());
    showActive(&screen);
    QVERIFY(screen.filling());

    // Export is pressed mid-fill; the sheet must still hold all kRows rows plus the header, which
    // shows that the export waited for the whole list.
    QTest::mouseClick(child<QToolButton>(&screen, u"cmdexport"_qs), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(fx.dialogs().messages.size(), 1, 60000);
    const QString path = RecordsExport::fileName(fx.folder().path(), now.date());
    // Exactly one message, the success text built from the path, with only an Ok button, and the
    // file is opened through its local URL.
    QCOMPARE(fx.dialogs().messageTexts(), QStringList{RecordsExport::successMessage(path)});
    QCOMPARE(fx.dialogs().messages.first().buttons, MessageButtons::Ok);
    QCOMPARE(fx.dialogs().openedUrls, QList<QUrl>{QUrl::fromLocalFile(path)});
    // The date in the file name is written month first.
    QVERIFY(path.endsWith(u"Kavuro Registros"_qs + now.toString(u"MM-dd-yyyy") + u".xls"_qs));

    const QJsonObject sheet = readWithXlrd(path);
    // xlrd's row count includes the header row.
    QCOMPARE(sheet.value(u"rows").toInt(), kRows + 1);
    QCOMPARE(sheet.value(u"header").toArray().size(), 14);
    QCOMPARE(sheet.value(u"header").toArray().at(6).toString(), u"V.Monedero"_qs);
    const QJsonArray last = sheet.value(u"last").toArray();
    QCOMPARE(last.at(2).toArray().at(1).toString(), u"Begoña"_qs);
    QCOMPARE(last.at(3).toArray().at(1).toString(), u"Muñoz Pérez"_qs);
    // In xlrd, type code 2 marks a number, so "Compras X" is written as a number and not as text.
    QCOMPARE(last.at(5).toArray().at(0).toInt(), 2); // a number
    QCOMPARE(last.at(5).toArray().at(1).toDouble(), 12.5);
    // Receipts were seeded as 0 to kRows - 1, so the sheet ends with the last row seeded.
    QCOMPARE(last.at(8).toArray().at(1).toString(), QString::number(kRows - 1));

    // A name that cannot be written (a folder stands there): said once,
    // the file not opened, nothing left behind.
    QVERIFY(QFile::remove(path));
    const QDir folder(fx.folder().path());
    const QStringList before = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QVERIFY(folder.mkdir(QFileInfo(path).fileName()));
    fx.dialogs().clear();
    QTest::mouseClick(child<QToolButton>(&screen, u"cmdexport"_qs), Qt::LeftButton);
    // This is checked straight after the click, with no waiting.
    QCOMPARE(fx.dialogs().messages.size(), 1);
    QVERIFY2(fx.dialogs().messages.first().text.startsWith(u"No se pudo exportar"),
             qPrintable(fx.dialogs().messages.first().text));
    QVERIFY(fx.dialogs().openedUrls.isEmpty());
    QVERIFY(QFileInfo(path).isDir());
    // The only new entry is the folder just made, so the failed export leaves no partial file
    // behind.
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
             before.size() + 1);
}

QTEST_MAIN(tst_recordsscreen)
#include "tst_recordsscreen.moc"
