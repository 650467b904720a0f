/*
 * Tests how lapsing loyalty points are read back: the next expiry a card shows, the liability owed
 * on a given day once lapsed points are netted out, the points-to-expire PDF report and the card
 * statement PDF. Each test seeds cards, transactions and point lots into a fresh database from the
 * engine fixture, then reads the result through the query, repository or report under test. Every
 * test function runs once per database engine row added by initTestCase_data. Amounts are seeded
 * in hundredths, so lots with 10000 and 2000 left read 120.00 in the expected texts.
 */
#include "CardStatement.h"
#include "LotSeed.h"
#include "PointExpiryQueries.h"
#include "ReadBack.h"
#include "Report.h"
#include "ReportLayouts.h"
#include "ReportOutput.h"
#include "ReportRepository.h"
#include "Seed.h"
#include "TestDatabases.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// A fixed today, so which lots count as past, due today or upcoming never depends on the clock.
const QDate kToday(2026, 12, 14);

struct LotCase
{
    // Serial of the card the lot belongs to.
    QString serial;
    qint64 points;
    // Hundredths still unspent; the expiry sums read this rather than points, so a lot of 5000
    // with 2000 left adds 20.00.
    qint64 left;
    QDate expiresOn; // invalid: never
    // Kept apart from an invalid expiresOn so the tests can seed both a perpetual lot and an
    // undated lot that is not flagged perpetual.
    bool perpetual = false;
};

// Maps a LotCase onto the seeding helper, turning an invalid date into nullopt so the lot has no
// expiry day; callers here ignore the returned value.
qint64 seedLot(EngineFixture& fx, const LotCase& lot)
{
    return addLot(fx.main(), fx.dialect(),
                  {.serial = lot.serial,
                   .points = cents(lot.points),
                   .left = cents(lot.left),
                   .expiresOn = lot.expiresOn.isValid() ? std::optional<QDate>(lot.expiresOn) : std::nullopt,
                   .perpetual = lot.perpetual});
}

// Adds up the "Puntos" column over every row, looking the column up by name; an empty row set
// gives a default-constructed Money.
Money pointsOwed(const reports::RowSet& rows)
{
    Money total;
    for (std::size_t row = 0; row < rows.rowCount(); ++row)
        total = total + rows.value(row, rows.column(QStringLiteral("Puntos"))).money();
    return total;
}

// Gives each engine its own PDF name, so one engine's run does not overwrite the file the other
// wrote in the shared temporary directory.
QString engineTag(const EngineFixture& fx)
{
    return fx.dialect().engine() == Engine::Postgres ? QStringLiteral("postgresql")
                                                     : QStringLiteral("sqlite");
}

// Flattens the per-page lines into one list so inOrder can match expected lines that fall on
// different pages.
QStringList pdfText(const QString& pdf)
{
    QStringList lines;
    for (const QStringList& page : pdfPages(pdf))
        lines << page;
    return lines;
}

} // namespace

// Lets QTest hold a list of LotCase as a data column and QFETCH it.
Q_DECLARE_METATYPE(QList<LotCase>)

// The points that lapse next as the tills, the card list and the statement
// read them, the liability net of lapsed points at any day, and the
// "Puntos por vencer" report, over lots seeded as the writes leave them.
class tst_pointexpiry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data: QTest runs every test function once for each engine row added here.
    void initTestCase_data() { addEngineRows(); }
    void nextExpiry_data();
    void nextExpiry();
    void liabilityNetOfLapsedPoints_data();
    void liabilityNetOfLapsedPoints();
    void pointsToExpireReport();
    void statementSaysWhatLapsesNext();

private:
    // Holds the PDFs written by the report tests; it lasts as long as the test object.
    QTemporaryDir m_dir;
};

// Each row seeds lots, all for card 1001 unless noted, and gives the text expected for that card
// on kToday, or an empty string when nothing lapses.
void tst_pointexpiry::nextExpiry_data()
{
    QTest::addColumn<QList<LotCase>>("lots");
    QTest::addColumn<QString>("shown"); // "" when nothing lapses

    const QString a = QStringLiteral("1001");
    const QString other = QStringLiteral("1002");
    // 31/01/2027 is the soonest day; its two lots have 10000 and 2000 left, so 12000 hundredths
    // read 120.00, and the later 300.00 lot is left out.
    QTest::newRow("several lots, the soonest day summed") << QList<LotCase>{{a, 30000, 30000, {2027, 6, 30}},
                                                                            {a, 10000, 10000, {2027, 1, 31}},
                                                                            {a, 5000, 2000, {2027, 1, 31}}}
                                                          << QStringLiteral("Vencen 120.00 el 31/01/2027");
    // A lot dated the day before kToday is past, so the next is 01/03/2027 with 60.50.
    QTest::newRow("a lot already past its day is not next")
        << QList<LotCase>{{a, 4000, 4000, {2026, 12, 13}}, {a, 6050, 6050, {2027, 3, 1}}}
        << QStringLiteral("Vencen 60.50 el 01/03/2027");
    // A lot whose day equals kToday still counts as the next to lapse.
    QTest::newRow("its last day is today")
        << QList<LotCase>{{a, 1500, 1500, kToday}, {a, 900, 900, {2027, 1, 1}}}
        << QStringLiteral("Vencen 15.00 el 14/12/2026");
    // The soonest lot has nothing left, so it is skipped and the 01/02/2027 lot is next.
    QTest::newRow("a lot spent to nothing")
        << QList<LotCase>{{a, 5000, 0, {2027, 1, 1}}, {a, 1000, 1000, {2027, 2, 1}}}
        << QStringLiteral("Vencen 10.00 el 01/02/2027");
    QTest::newRow("no lots") << QList<LotCase>{} << QString();
    // Lots with no expiry date give no text, flagged perpetual or not.
    QTest::newRow("points without a day, perpetual or not")
        << QList<LotCase>{{a, 8000, 8000, {}, true}, {a, 3000, 3000, {}}} << QString();
    // Only card 1002 has a lot, so card 1001 shows nothing.
    QTest::newRow("another card's lot") << QList<LotCase>{{other, 500, 500, {2027, 1, 1}}} << QString();
}

// Checks that the single-card query and the batched query agree for every row; card 1003 never has
// lots, so the batch must leave it out of the map rather than hold an empty entry.
void tst_pointexpiry::nextExpiry()
{
    QFETCH(QList<LotCase>, lots);
    QFETCH(QString, shown);
    KAVURO_ENGINE_FIXTURE(fx);
    for (const LotCase& lot : lots)
        seedLot(fx, lot);
    const PointExpiryQueries queries(fx.main());

    const auto next = queries.nextExpiry(QStringLiteral("1001"), kToday);
    // An empty optional means nothing lapses and is compared as an empty string.
    QCOMPARE(next ? next->text(kMexico) : QString(), shown);
    // A page of the card list reads the same in one query.
    const auto page = queries.nextExpiries({QStringLiteral("1001"), QStringLiteral("1003")}, kToday);
    QCOMPARE(page.contains(QStringLiteral("1001")) ? page.value(QStringLiteral("1001")).text(kMexico)
                                                   : QString(),
             shown);
    QVERIFY(!page.contains(QStringLiteral("1003")));
}

void tst_pointexpiry::liabilityNetOfLapsedPoints_data()
{
    QTest::addColumn<QDateTime>("expiryWritten"); // invalid: not written yet
    QTest::addColumn<bool>("redemptionVoided");
    QTest::addColumn<QDate>("at");
    QTest::addColumn<qint64>("points");

    // 100 points last usable on 31/03/2026, 40 of them redeemed on 10/03
    // (given back by a void on 20/03 in some rows), and 30 that last a year.
    const struct
    {
        const char* name;
        // Time the expiry row is stamped; invalid means no row is written.
        QDateTime written;
    } expiries[] = {{"no expiry row", {}},
                    {"expiry row at the start of the next day", QDateTime(QDate(2026, 4, 1), QTime(0, 0))},
                    {"expiry row written days later", QDateTime(QDate(2026, 4, 10), QTime(9, 30))}};
    for (const auto& expiry : expiries) {
        for (const bool voided : {false, true}) {
            // What the card owes before the lapse: 60 unredeemed of the 100 plus the 30 gives
            // 9000; with the void the 40 come back, so 100 + 30 gives 13000. From 01/04/2026 only
            // the 30 remain, whether or not the expiry row is written yet.
            const qint64 held = voided ? 13000 : 9000;
            const auto row = [&](const char* when, QDate at, qint64 points) {
                QTest::addRow("%s%s, %s", expiry.name, voided ? ", redemption voided" : "", when)
                    << expiry.written << voided << at << points;
            };
            row("the day before the last", QDate(2026, 3, 30), held);
            row("on the last day", QDate(2026, 3, 31), held);
            row("the day after", QDate(2026, 4, 1), 3000);
            row("before the row is written", QDate(2026, 4, 5), 3000);
            row("after the row is written", QDate(2026, 4, 20), 3000);
        }
    }
}

// Seeds one card with two awards, a redemption drawn from the lapsing lot, an optional void drawn
// back into it and an optional expiry row, then compares the liability report's total on the given
// day with the expected hundredths.
void tst_pointexpiry::liabilityNetOfLapsedPoints()
{
    QFETCH(QDateTime, expiryWritten);
    QFETCH(bool, redemptionVoided);
    QFETCH(QDate, at);
    QFETCH(qint64, points);
    KAVURO_ENGINE_FIXTURE(fx);
    const QSqlDatabase db = fx.main();
    const SqlDialect& dialect = fx.dialect();
    const QString card = QStringLiteral("1001");
    // The balance is what the card holds before the lapse, matching held in the data.
    addCard(db, dialect, {.serial = card, .points = cents(redemptionVoided ? 13000 : 9000)});
    const qint64 award =
        addTrans(db, dialect, {.when = QDateTime(QDate(2026, 1, 10), QTime(12, 0)), .point = cents(10000)});
    const qint64 lapsing = addLot(db, dialect,
                                  {.serial = card,
                                   .points = cents(10000),
                                   .left = cents(redemptionVoided ? 10000 : 6000),
                                   .expiresOn = QDate(2026, 3, 31),
                                   .transId = award});
    const qint64 later =
        addTrans(db, dialect, {.when = QDateTime(QDate(2026, 2, 1), QTime(12, 0)), .point = cents(3000)});
    addLot(db, dialect,
           {.serial = card, .points = cents(3000), .expiresOn = QDate(2027, 2, 28), .transId = later});
    const qint64 redemption =
        addTrans(db, dialect, {.when = QDateTime(QDate(2026, 3, 10), QTime(12, 0)), .point = cents(-4000)});
    // Links the redemption to the lapsing lot for 40.00; the void's draw below is negative,
    // returning those 40.00 to the lot.
    addDraw(db, dialect, redemption, lapsing, cents(4000));
    if (redemptionVoided) {
        const qint64 back = addTrans(
            db, dialect, {.when = QDateTime(QDate(2026, 3, 20), QTime(12, 0)), .point = cents(4000)});
        addDraw(db, dialect, back, lapsing, cents(-4000));
    }
    if (expiryWritten.isValid())
        addExpiryRow(db, dialect, card, expiryWritten, {lapsing});

    const reports::ReportRepository repository(db, dialect);
    QCOMPARE(pointsOwed(repository.liabilities(at)), cents(points));
    // Once the row is written the card holds what the report says of today.
    if (expiryWritten.isValid())
        QCOMPARE(balancesOf(db, card).points, pointsOwed(repository.liabilities(QDate::currentDate())));
}

// Seeds three cards with lots inside, before, after and without the period, renders the report to
// PDF and checks its lines in order. The rows come from lots with points left and a day within
// 01/01–31/03/2027: 30.50 on 15/01, 120.00 (10000 + 2000 left) on 31/01 and 50.00 on 15/03, listed
// by day and totalling 200.50.
void tst_pointexpiry::pointsToExpireReport()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const QSqlDatabase db = fx.main();
    const SqlDialect& dialect = fx.dialect();
    // The company is stored with default fields; the heading reads the name back through the
    // repository, so the expected title follows whatever is stored.
    setCompany(db, dialect, {});
    addCard(db, dialect, {.serial = QStringLiteral("1001"), .email = QStringLiteral("lupita@example.com")});
    addCard(db, dialect,
            {.serial = QStringLiteral("1002"),
             .firstName = QStringLiteral("José"),
             .lastName = QStringLiteral("Pérez"),
             .email = QStringLiteral("jose@example.com")});
    addCard(db, dialect, {.serial = QStringLiteral("1003"), .firstName = QStringLiteral("Rosa")});
    for (const LotCase& lot : QList<LotCase>{{"1001", 10000, 10000, {2027, 1, 31}},
                                             {"1001", 5000, 2000, {2027, 1, 31}},
                                             {"1001", 5000, 5000, {2027, 3, 15}},
                                             {"1002", 3050, 3050, {2027, 1, 15}},
                                             {"1002", 7000, 0, {2027, 1, 20}},     // spent
                                             {"1003", 9900, 9900, {2027, 4, 1}},   // after the period
                                             {"1003", 1200, 1200, {2026, 12, 31}}, // before it
                                             {"1003", 8000, 8000, {}, true}})      // never
        seedLot(fx, lot);

    const QDate from(2027, 1, 1);
    const QDate to(2027, 3, 31);
    const reports::ReportRepository repository(db, dialect);
    reports::ReportHeading heading;
    heading.companyName = repository.companyName();
    heading.period = reports::ReportPeriod::of(from, to);
    heading.printDate = kToday;
    heading.locale = kMexico;
    reports::Report report(reports::ReportLayouts::rptPuntosPorVencer(heading));
    // The row set comes from the repository query over the same period the heading prints.
    report.setDataSource(repository.pointsToExpire(from, to));
    const QString pdf =
        m_dir.filePath(QStringLiteral("rptPuntosPorVencer-") + engineTag(fx) + QStringLiteral(".pdf"));
    const reports::OutputResult written = reports::ReportOutput::exportPdf(report, pdf);
    QVERIFY2(written.ok(), qPrintable(written.message));
    keepForLooking(pdf, QFileInfo(pdf).fileName());

    const QStringList lines = pdfText(pdf);
    // inOrder writes here what it failed to find, printed along with the full text on failure.
    QString missing;
    QVERIFY2(inOrder(lines,
                     {heading.companyName + QStringLiteral(" Puntos por vencer"),
                      QStringLiteral("Puntos que vencen desde: 01/01/2027 hasta 31/03/2027"),
                      QStringLiteral("Vencen el Tarjeta Nombre Email Puntos"),
                      QStringLiteral("15/01/2027 1002 José Pérez jose@example.com 30.50"),
                      QStringLiteral("31/01/2027 1001 Lupita Ramírez lupita@example.com 120.00"),
                      QStringLiteral("15/03/2027 1001 Lupita Ramírez lupita@example.com 50.00"),
                      QStringLiteral("Totales 200.50")},
                     &missing),
             qPrintable(missing + u'\n' + lines.join(u'\n')));
    // Card 1003 has no lot with points left inside the period, so its holder's name must appear
    // nowhere.
    QVERIFY2(!lines.join(u'\n').contains(QStringLiteral("Rosa")), qPrintable(lines.join(u'\n')));
}

// Both cards hold 150.00 points from a December award. Card 1001's soonest lot is 120.00 on
// 31/01/2027, with 30.00 lapsing later; card 1002's only lot has no expiry day, so its statement
// must carry no expiry line.
void tst_pointexpiry::statementSaysWhatLapsesNext()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const QSqlDatabase db = fx.main();
    const SqlDialect& dialect = fx.dialect();
    setCompany(db, dialect, {});
    for (const char* serial : {"1001", "1002"}) {
        addCard(db, dialect, {.serial = QLatin1String(serial), .points = cents(15000)});
        addTrans(db, dialect,
                 {.when = QDateTime(QDate(2026, 12, 1), QTime(10, 0)),
                  .serial = QLatin1String(serial),
                  .point = cents(15000)});
    }
    seedLot(fx, {"1001", 12000, 12000, {2027, 1, 31}});
    seedLot(fx, {"1001", 3000, 3000, {2027, 6, 30}});
    seedLot(fx, {"1002", 15000, 15000, {}});

    // What the statement mail attaches.
    const auto statement = [&](const char* serial) {
        // Writes the December 2026 statement, dated kToday, to a PDF named per card and engine,
        // and returns its text.
        const QString pdf =
            m_dir.filePath(QStringLiteral("statement-%1-%2.pdf").arg(QLatin1String(serial), engineTag(fx)));
        writeCardStatement({db, dialect}, QLatin1String(serial), QDate(2026, 12, 1), QDate(2026, 12, 31),
                           kToday, pdf);
        return pdfText(pdf);
    };
    const QStringList dated = statement("1001");
    QString missing;
    QVERIFY2(inOrder(dated,
                     {QStringLiteral("Saldo Actual: $0.00 Puntos Disponibles: 150.00"),
                      QStringLiteral("Vencen 120.00 el 31/01/2027")},
                     &missing),
             qPrintable(missing + u'\n' + dated.join(u'\n')));
    const QStringList undated = statement("1002");
    QVERIFY2(!undated.join(u'\n').contains(QStringLiteral("Vencen")), qPrintable(undated.join(u'\n')));
}

QTEST_MAIN(tst_pointexpiry)
#include "tst_pointexpiry.moc"
