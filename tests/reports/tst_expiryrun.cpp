/*
 * Exercises point expiry two ways on each engine: the expire-points button of the reports list
 * screen, and the pointExpiryOfTheDay step run on a log-in. Each card is seeded with one point lot
 * whose last day is already past the fixture's clock. Expiry is counted by TransTab rows of kind
 * Expiry. The tests move the clock with setNow to show the step runs at most once per day and does
 * nothing on a cashier's log-in.
 */
#include "PointExpiry.h"
#include "ReportScreens.h"
#include "ScreenFixture.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "Seed.h"
#include "Sql.h"
#include "TransKind.h"
#include "frmReportesListas.h"

#include <QPushButton>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// A card holding `points`, all of them past their last day (31 January 2026).
void addLapsedCard(ScreenFixture& fx, const QString& serial, qint64 points)
{
    addCard(fx.main(), fx.dialect(), {.serial = serial});
    // The row, the balance and the lot go in one transaction, so a failure leaves none of them.
    // The lot takes the row's ID, so the row is inserted first.
    TransactionGuard transaction(fx.main(), fx.dialect());
    TransTabRow row;
    row.TransKind = int(TransKind::Adjustment);
    row.CardSerial = serial;
    row.Point = cents(points);
    row.SumAmount = Money();
    row.Reason = QStringLiteral("Saldo");
    const qint64 id = TransactionRepository(fx.main(), fx.dialect()).insertOfficeRow(row, std::nullopt);
    CardRepository(fx.main(), fx.dialect()).addToBalances(serial, Money(), cents(points), Money());
    PointLotRepository(fx.main(), fx.dialect()).addLot(serial, id, cents(points), QDate(2026, 1, 31));
    transaction.commit();
}

int expiryRows(ScreenFixture& fx)
{
    return scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM TransTab WHERE TransKind = :kind"),
                  {{QStringLiteral("kind"), int(TransKind::Expiry)}})
        .toInt();
}

} // namespace

// The office's run of expiry: the catalogue's button, and the step an office
// log-in runs once a day.
class tst_expiryrun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    void catalogueButtonExpiresEveryCard()
    {
        KAVURO_SCREEN_FIXTURE(fx);
        fx.logIn(cashierAs(QStringLiteral("Manager")));
        // The clock is set past the lots' last day, so every lot added here has lapsed.
        fx.setNow(QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
        addLapsedCard(fx, QStringLiteral("1001"), 1250);
        addLapsedCard(fx, QStringLiteral("1002"), 300);
        reports::frmReportesListas screen(fx.context());
        QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("cmdVencerPuntos")), Qt::LeftButton);
        // The message ends with the number of cards that lost points, here two.
        QVERIFY2(fx.dialogs().messageTexts().last().endsWith(QStringLiteral(" puntos de 2 tarjeta(s).")),
                 qPrintable(fx.dialogs().messageTexts().last()));
        QCOMPARE(balancesOf(fx.main(), QStringLiteral("1001")).points, Money());
        QCOMPARE(balancesOf(fx.main(), QStringLiteral("1002")).points, Money());
        QCOMPARE(expiryRows(fx), 2);
        // Pressed again: nothing is left to expire.
        QTest::mouseClick(screen.findChild<QPushButton*>(QStringLiteral("cmdVencerPuntos")), Qt::LeftButton);
        // A second press finds no lapsed points and adds no rows.
        QCOMPARE(fx.dialogs().messageTexts().last(), QStringLiteral("No había puntos vencidos."));
        QCOMPARE(expiryRows(fx), 2);
    }

    void officeLogInRunsOncePerDay()
    {
        KAVURO_SCREEN_FIXTURE(fx);
        registerReportScreens(fx.registry());
        fx.setNow(QDateTime(QDate(2026, 2, 1), QTime(8, 0)));
        addLapsedCard(fx, QStringLiteral("1001"), 1250);
        // A cashier's log-in runs nothing.
        fx.logIn(cashierAs(QStringLiteral("Cashier")));
        // runStep reports success even for a cashier, yet no Expiry row is written.
        QVERIFY(fx.registry().runStep(screenkeys::pointExpiryOfTheDay(), fx.context()));
        QCOMPARE(expiryRows(fx), 0);
        fx.logIn(cashierAs(QStringLiteral("Manager")));
        fx.registry().runStep(screenkeys::pointExpiryOfTheDay(), fx.context());
        QCOMPARE(expiryRows(fx), 1);
        QVERIFY(fx.dialogs().messageTexts().last().startsWith(QStringLiteral("Vencimiento de puntos del día: ")));
        // Points lapsing later that day wait for the next day's first log-in.
        addLapsedCard(fx, QStringLiteral("1002"), 300);
        // A lot lapsing after the day's run stays until the clock moves to the next day.
        fx.registry().runStep(screenkeys::pointExpiryOfTheDay(), fx.context());
        QCOMPARE(expiryRows(fx), 1);
        fx.setNow(QDateTime(QDate(2026, 2, 2), QTime(8, 0)));
        fx.registry().runStep(screenkeys::pointExpiryOfTheDay(), fx.context());
        QCOMPARE(expiryRows(fx), 2);
    }
};

QTEST_MAIN(tst_expiryrun)
#include "tst_expiryrun.moc"
