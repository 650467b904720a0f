#include "CardRepository.h"
#include "LotSeed.h"
#include "OperationsService.h"
#include "RecordsExport.h"
#include "RecordsListModel.h"
#include "ScreenFixture.h"
#include "ScreenTestHelpers.h"
#include "Sql.h"
#include "StoredDate.h"
#include "TestDatabases.h"
#include "TillService.h"
#include "TillTestData.h"
#include "frmRegistros.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace kavuro;
using namespace kavuro::test;

namespace {

qint64 load(EngineFixture& fx, const CurrentUserInfo& user, const QString& serial, const QString& amount,
            const std::optional<Approver>& approver = std::nullopt)
{
    setCompany(fx.main(), fx.dialect(), {});
    const CompanyRules rules = CompanyRules::read(fx.main());
    const LookupResult found = CardLookup(fx.main(), rules, TillKind::Wallet).findCard(serial, {});
    if (!found.shown())
        qFatal("card %s not shown", qPrintable(serial));
    const TillResult result = TillService({fx.main(), fx.dialect()}, rules, user, kMexico)
                                  .load({*found.card, amount, QStringLiteral("R1")}, approver);
    if (!result.isStored())
        qFatal("refused: %s", qPrintable(result.message.text));
    return result.stored.TransID;
}

// Every row of the first sheet as xlrd reads it, each cell as its text.
QJsonArray sheetRows(const QString& path)
{
    const char* const script = R"(
import json, sys, xlrd
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
print(json.dumps([[str(v) for v in sheet.row_values(r)] for r in range(sheet.nrows)]))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        qWarning() << python.readAllStandardError();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// With KAVURO_RECORDS_SHOTS naming a folder (a run under a real X server
// with a window manager), the whole screen as it is now, for looking at.
void shootScreen(const QString& name)
{
    const QString folder = qEnvironmentVariable("KAVURO_RECORDS_SHOTS");
    if (folder.isEmpty())
        return;
    QTest::qWait(700);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 folder + u'/' + name + QStringLiteral(".png")});
}

} // namespace

// The records list and its workbook say, for every row, whose card it was
// (also once the card is deleted), why it was stored and who allowed it, and
// which rows are points past their last day:
// a history made through the till and the operations services by a
// cashier and a manager, on both engines.
class tst_recordsreasons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void listAndWorkbookShowCardReasonAndApprover();
};

void tst_recordsreasons::listAndWorkbookShowCardReasonAndApprover()
{
    KAVURO_SCREEN_FIXTURE(fx);
    const auto [ana, gerardo] = addOfficeStaff(fx.main());
    addCard(fx.main(), fx.dialect(), {});
    addCard(fx.main(), fx.dialect(), {.serial = QStringLiteral("1002"), .firstName = QStringLiteral("Beto")});
    const qint64 voided = load(fx, ana, QStringLiteral("1001"), QStringLiteral("100"));
    load(fx, ana, QStringLiteral("1001"), QStringLiteral("250"),
         Approver{gerardo.UserId, QStringLiteral("Gerardo Ruiz")});
    const OperationsService office({fx.main(), fx.dialect()}, gerardo);
    QVERIFY(office.voidOperation(voided, QStringLiteral("Cobro doble")).stored);
    QVERIFY(office.adjust(QStringLiteral("1001"), Money::fromHundredths(500), {}, QStringLiteral("Cortesía"))
                .stored);
    QVERIFY(office.replaceCard(QStringLiteral("1001"), QStringLiteral("3003"), QStringLiteral("Extravío"))
                .stored);
    // Points of the new card past their last day leave it as a row of their own.
    const qint64 lapsed = addLot(fx.main(), fx.dialect(),
                                 {.serial = QStringLiteral("3003"),
                                  .points = Money::fromHundredths(500),
                                  .expiresOn = QDate::currentDate().addDays(-1)});
    // Stamped as the row before it: the server rounds its own stamps to the second.
    const QDateTime latest =
        storedDateTime(scalar(fx.main(), QStringLiteral("SELECT MAX(sDate) FROM TransTab")));
    addExpiryRow(fx.main(), fx.dialect(), QStringLiteral("3003"), latest, {lapsed});
    load(fx, ana, QStringLiteral("1002"), QStringLiteral("10"));
    const qint64 beto =
        scalar(fx.main(), QStringLiteral("SELECT ID FROM Card WHERE CardSerial = '1002'")).toLongLong();
    QVERIFY(CardRepository(fx.main(), fx.dialect()).remove(beto));

    // Columns: Nombre, Cajero, Estado, Tarjeta, Motivo, Autorizó.
    const QList<QStringList> expected{
        {"Lupita", "Ana López", "Anulada", "1001", "", ""},
        {"Lupita", "Ana López", "", "1001", "", "Gerardo Ruiz"},
        {"Lupita", "Gerardo Ruiz", "Anulación", "1001", "Cobro doble", "Gerardo Ruiz"},
        {"Lupita", "Gerardo Ruiz", "Ajuste", "1001", "Cortesía", "Gerardo Ruiz"},
        {"Lupita", "Gerardo Ruiz", "Reposición (sale)", "1001", "Extravío", "Gerardo Ruiz"},
        {"Lupita", "Gerardo Ruiz", "Reposición (entra)", "3003", "Extravío", "Gerardo Ruiz"},
        {"Lupita", "Vencimiento", "Vencimiento", "3003", "Puntos vencidos", "Vencimiento"},
        {"", "Ana López", "", "1002", "", ""}}; // the deleted card's row still says whose it was
    const int columns[] = {2, 9, 10, 11, 12, 13};

    frmRegistros screen(fx.context());
    showActive(&screen);
    QTRY_VERIFY(!screen.filling());
    const QAbstractItemModel& list = screen.records();
    QCOMPARE(list.columnCount(), 14);
    QCOMPARE(list.headerData(11, Qt::Horizontal).toString(), QStringLiteral("Tarjeta"));
    QCOMPARE(list.headerData(12, Qt::Horizontal).toString(), QStringLiteral("Motivo"));
    QCOMPARE(list.headerData(13, Qt::Horizontal).toString(), QStringLiteral("Autorizó"));
    QCOMPARE(list.rowCount(), int(expected.size()));
    for (int row = 0; row < list.rowCount(); ++row) {
        QStringList shown;
        for (int column : columns)
            shown << list.index(row, column).data().toString();
        QCOMPARE(shown, expected.at(row));
    }
    screen.resize(1260, 520);
    screen.list()->horizontalScrollBar()->setValue(screen.list()->horizontalScrollBar()->maximum());
    shootScreen(QStringLiteral("frmRegistros-motivos-") + (fx.dialect().engine() == Engine::Postgres
                                                               ? QStringLiteral("postgresql")
                                                               : QStringLiteral("sqlite")));

    // The workbook: the same texts after "Estado", read back by xlrd.
    QTest::mouseClick(child<QToolButton>(&screen, QStringLiteral("cmdexport")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(fx.dialogs().messages.size(), 1, 60000);
    const QJsonArray rows = sheetRows(RecordsExport::fileName(fx.folder().path(), QDate::currentDate()));
    QCOMPARE(rows.size(), expected.size() + 1);
    QCOMPARE(rows.at(0).toArray().at(10).toString(), QStringLiteral("Estado"));
    QCOMPARE(rows.at(0).toArray().at(11).toString(), QStringLiteral("Tarjeta"));
    QCOMPARE(rows.at(0).toArray().at(12).toString(), QStringLiteral("Motivo"));
    QCOMPARE(rows.at(0).toArray().at(13).toString(), QStringLiteral("Autorizó"));
    for (int row = 0; row < expected.size(); ++row) {
        QStringList read;
        for (int column : columns)
            read << rows.at(row + 1).toArray().at(column).toString();
        QCOMPARE(read, expected.at(row));
    }
}

QTEST_MAIN(tst_recordsreasons)
#include "tst_recordsreasons.moc"
