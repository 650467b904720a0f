#include "RecordsListModel.h"
#include "ScreenContext.h"
#include "ScreenTestHelpers.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillTestData.h"
#include "frmRegistros.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>

using namespace kavuro;
using namespace kavuro::test;

namespace {

const QString kReasonRequired = QStringLiteral("Escriba el motivo. Es un dato requerido.");

// A wallet load of 25.00 (1.25 points) on card 1001 at `when`; the card
// holds what it left: 100.00, 120.00 points, 25.00 of purchases.
qint64 storeLoad(EngineFixture& fx, const QDateTime& when)
{
    addCard(fx.main(), fx.dialect(),
            {.points = Money::fromHundredths(12000),
             .wallet = Money::fromHundredths(10000),
             .purchases = Money::fromHundredths(2500)});
    return insertReturningKey(
        fx.main(),
        QStringLiteral(
            "INSERT INTO TransTab (sDate, RetailerNum, CardSerial, CustomerNum, Point, SumAmount, "
            "Amount, PosReceiptNum, AuthorizationNum, Cashier, CashierID) VALUES (:when, 'Centro', "
            "'1001', 'CustomerNum', :point, :amount, :amount, 'R-7', '', 'Ana López', 1) "
            "RETURNING TransID"),
        {{QStringLiteral("when"), fx.dialect().dateTimeValue(when)},
         {QStringLiteral("point"), fx.dialect().moneyValue(Money::fromHundredths(125))},
         {QStringLiteral("amount"), fx.dialect().moneyValue(Money::fromHundredths(2500))}});
}

QStringList column(const frmRegistros& screen, int column)
{
    QStringList texts;
    for (int row = 0; row < screen.records().rowCount(); ++row)
        texts << screen.records().index(row, column).data().toString();
    return texts;
}

void clickAnular(frmRegistros& screen)
{
    QTest::mouseClick(child<QPushButton>(&screen, QStringLiteral("cmdAnular")), Qt::LeftButton);
}

} // namespace

// "Anular" on the records screen, on both engines: who may press it (and
// "Ajuste" and "Reponer tarjeta" beside it), the reason asked for, the list
// read again with the original and its void marked, and the refusals.
class tst_recordsvoid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    void anularNeedsARoleAndARow_data();
    void anularNeedsARoleAndARow();
    void voidFromTheList();
};

void tst_recordsvoid::anularNeedsARoleAndARow_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("administrator") << QStringLiteral("Admin") << true;
    QTest::newRow("manager") << QStringLiteral("Manager") << true;
    QTest::newRow("cashier") << QStringLiteral("Cashier") << false;
}

void tst_recordsvoid::anularNeedsARoleAndARow()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QString, role);
    QFETCH(bool, enabled);
    storeLoad(fx, test::earlierToday(60));
    ScreenContext context(fx.database(), fx.dialogs());
    setSessionUser(context, cashier(), role);
    frmRegistros screen(context);
    showActive(&screen);
    QCOMPARE(child<QPushButton>(&screen, QStringLiteral("cmdAnular"))->text(), QStringLiteral("&Anular"));
    // "Anular", "Ajuste" and "Reponer tarjeta" act on the selected row.
    const QList<QPushButton*> buttons{child<QPushButton>(&screen, QStringLiteral("cmdAnular")),
                                      child<QPushButton>(&screen, QStringLiteral("cmdAjuste")),
                                      child<QPushButton>(&screen, QStringLiteral("cmdReponer"))};
    const auto enabledButtons = [&] {
        return std::count_if(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isEnabled(); });
    };
    QCOMPARE(enabledButtons(), 0); // no row chosen yet
    screen.list()->selectRow(0);
    QCOMPARE(enabledButtons(), enabled ? 3 : 0);
    // A new search drops the selection, and the buttons with it.
    QTest::mouseClick(child<QToolButton>(&screen, QStringLiteral("cmdfind")), Qt::LeftButton);
    QCOMPARE(enabledButtons(), 0);
}

void tst_recordsvoid::voidFromTheList()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const QDate today = QDate::currentDate();
    const QDate yesterday = today.addDays(-1);
    const qint64 load = storeLoad(fx, QDateTime(yesterday, QTime(18, 30)));
    ScreenContext context(fx.database(), fx.dialogs());
    setSessionUser(context, cashier(), QStringLiteral("Manager"));
    frmRegistros screen(context);
    showActive(&screen);
    // The manager looks at yesterday and voids its load; an empty reason is asked for again.
    child<QDateEdit>(&screen, QStringLiteral("DTPicker1"))->setDate(yesterday);
    child<QDateEdit>(&screen, QStringLiteral("DTPicker2"))->setDate(yesterday);
    QTest::mouseClick(child<QToolButton>(&screen, QStringLiteral("cmdfind")), Qt::LeftButton);
    QCOMPARE(column(screen, 0), QStringList{QString::number(load)});
    screen.list()->selectRow(0);
    answerModals({fillAndPress({{QStringLiteral("txtMotivo"), QStringLiteral("  ")}}),
                  fillAndPress({{QStringLiteral("txtMotivo"), QStringLiteral("Cobro doble")}})});
    clickAnular(screen);

    const qint64 voidId =
        scalar(fx.main(), QStringLiteral("SELECT TransID FROM TransTab WHERE TransKind = 1")).toLongLong();
    QCOMPARE(fx.dialogs().messageTexts(),
             (QStringList{kReasonRequired, QStringLiteral("Operación anulada. Folio %1.").arg(voidId)}));
    // The period now reaches today, where the void is dated: both rows, marked,
    // and their amounts cancel out.
    QCOMPARE(child<QDateEdit>(&screen, QStringLiteral("DTPicker2"))->date(), today);
    QCOMPARE(column(screen, 0), (QStringList{QString::number(load), QString::number(voidId)}));
    QCOMPARE(column(screen, 10), (QStringList{QStringLiteral("Anulada"), QStringLiteral("Anulación")}));
    QCOMPARE(column(screen, 6), (QStringList{QStringLiteral("25"), QStringLiteral("-25")}));
    QCOMPARE(column(screen, 7), (QStringList{QStringLiteral("1.25"), QStringLiteral("-1.25")}));
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("1001")),
             (CardBalances{Money::fromHundredths(11875), Money::fromHundredths(7500), Money()}));
    QVERIFY(!child<QPushButton>(&screen, QStringLiteral("cmdAnular"))->isEnabled());

    // Neither the original again nor the void itself: refused, nothing stored.
    const QStringList refusals{QStringLiteral("La operación %1 ya fue anulada.").arg(load),
                               QStringLiteral("Solo se pueden anular operaciones de caja y ajustes.")};
    for (int row = 0; row < 2; ++row) {
        fx.dialogs().clear();
        screen.list()->selectRow(row);
        answerModals({fillAndPress({{QStringLiteral("txtMotivo"), QStringLiteral("otra vez")}})});
        clickAnular(screen);
        QCOMPARE(fx.dialogs().messageTexts(), QStringList{refusals.at(row)});
        QCOMPARE(screen.records().rowCount(), 2);
    }
    QCOMPARE(transCount(fx.main()), qint64(2));

    // Cancelled: no message, nothing stored.
    fx.dialogs().clear();
    screen.list()->selectRow(0);
    answerModals({fillAndPress({}, QStringLiteral("cmdCancelar"))});
    clickAnular(screen);
    QVERIFY(fx.dialogs().messages.isEmpty());
    QCOMPARE(transCount(fx.main()), qint64(2));
}

QTEST_MAIN(tst_recordsvoid)
#include "tst_recordsvoid.moc"
