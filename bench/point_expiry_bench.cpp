// Points that expire. The till operation (card read, award, receipt) with the
// expiry rule on against the same operation with it off; then the office
// run that expires lapsed points card by card, on a database of 100,000
// cards and 1,000,000 awards against one of 1,000 cards and 10,000 awards
// (per card expired, so the figure shows whether the run keeps its pace at
// scale), and the run's cost when nothing has lapsed.
//
//   point_expiry_bench [operations]     (PostgreSQL: KAVURO_TEST_PG_* variables)

#include "BenchSupport.h"
#include "LocalTime.h"
#include "PointExpiry.h"
#include "Sql.h"
#include "TillOperation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace kavuro;
using namespace kavuro::bench;

namespace {

constexpr int kManyCards = 100'000;
constexpr int kManyAwards = 1'000'000;
constexpr int kFewCards = 1'000;
constexpr int kFewAwards = 10'000;
// The run expires the lots whose last day fell in one week (of a year of awards).
const QDate kLastDayFrom(2026, 3, 1);
const QDate kRunDay(2026, 3, 8);

CurrentUserInfo office()
{
    CurrentUserInfo user;
    user.UserId = 1;
    user.FirstName = QStringLiteral("Gerardo");
    user.LastName = QStringLiteral("Ruiz");
    user.Branch = QStringLiteral("Centro");
    return user;
}

void setRule(Database& db, int months)
{
    runSql(db.MainConnection(), QStringLiteral("INSERT INTO Setting (SettingType, SettingValue) VALUES "
                                               "('VENCEPUNTOS', :months)"),
           {{QStringLiteral("months"), QString::number(months)}});
}

// `awards` awards spread evenly over 2025 on the cards, each with its lot
// lasting 12 months from its day; the lots whose last day is before
// kLastDayFrom are spent already (a redemption row per card says so), and the
// cards' points are what their lots hold: rows, lots and cards agree.
void addAwards(Database& database, int awards, int cards)
{
    const QSqlDatabase db = database.MainConnection();
    const bool sqlite = database.engine() == Engine::Sqlite;
    const int spacing = 365 * 86400 / awards; // seconds between awards
    runSql(db, (sqlite ? QStringLiteral(
                             "INSERT INTO TransTab (sDate, RetailerNum, CardSerial, CustomerNum, Point, SumAmount, "
                             "PosReceiptNum, AuthorizationNum, Cashier, CashierID) "
                             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1 - 1) "
                             "SELECT strftime('%Y-%m-%d %H:%M:%S', '2025-01-01', '+' || (i * %3) || ' seconds'), "
                             "'Centro', 'CARD' || printf('%06d', i % %2), 'CustomerNum', 1 + i % 10, 100, "
                             "'R' || i, '', 'Ana', 1 FROM n")
                       : QStringLiteral(
                             "INSERT INTO TransTab (sDate, RetailerNum, CardSerial, CustomerNum, Point, SumAmount, "
                             "PosReceiptNum, AuthorizationNum, Cashier, CashierID) "
                             "SELECT TIMESTAMP '2025-01-01' + i * INTERVAL '%3 seconds', 'Centro', "
                             "'CARD' || lpad((i % %2)::text, 6, '0'), 'CustomerNum', 1 + i % 10, 100, 'R' || i, "
                             "'', 'Ana', 1 FROM generate_series(0, %1 - 1) AS i"))
                   .arg(awards)
                   .arg(cards)
                   .arg(spacing));
    runSql(db, sqlite ? QStringLiteral("INSERT INTO PointLot (CardSerial, TransID, Point, PointLeft, ExpiresOn) "
                                       "SELECT CardSerial, TransID, Point, CASE WHEN date(sDate, '+12 months') < "
                                       ":from THEN 0 ELSE Point END, date(sDate, '+12 months') FROM TransTab")
                      : QStringLiteral("INSERT INTO PointLot (CardSerial, TransID, Point, PointLeft, ExpiresOn) "
                                       "SELECT CardSerial, TransID, Point, CASE WHEN (sDate + INTERVAL '12 months')"
                                       "::date < CAST(:from AS DATE) THEN 0 ELSE Point END, (sDate + INTERVAL "
                                       "'12 months')::date FROM TransTab"),
           {{QStringLiteral("from"), kLastDayFrom.toString(Qt::ISODate)}});
    runSql(db, QStringLiteral("INSERT INTO TransTab (RetailerNum, CardSerial, CustomerNum, Point, SumAmount, "
                              "PosReceiptNum, AuthorizationNum, Cashier, CashierID) SELECT 'Centro', CardSerial, "
                              "'CustomerNum', -SUM(Point - PointLeft), 0, 'R', '', 'Ana', 1 FROM PointLot "
                              "GROUP BY CardSerial HAVING SUM(Point - PointLeft) > 0"));
    runSql(db, QStringLiteral("UPDATE Card SET LoyaltyPoint = COALESCE((SELECT SUM(PointLeft) FROM PointLot l "
                              "WHERE l.CardSerial = Card.CardSerial AND l.PointLeft > 0), 0)"));
    runSql(db, QStringLiteral("ANALYZE"));
    setRule(database, 12);
}

struct RunFigures
{
    double perCardUs = 0;
    double totalS = 0;
    int cards = 0;
};

RunFigures officeRun(Database& db)
{
    const PointExpiry expiry(DataAccess(db.MainConnection(), db.dialect()), office());
    QElapsedTimer timer;
    timer.start();
    const PointExpiry::RunOutcome outcome = expiry.expireAll(kRunDay);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("  run: %d cards, %s points in %.2f s\n", outcome.cards, qPrintable(outcome.points.toSqlString()),
                seconds);
    std::fflush(stdout);
    return {outcome.cards > 0 ? seconds * 1e6 / outcome.cards : 0, seconds, outcome.cards};
}

double nothingToExpireMs(Database& db)
{
    const PointExpiry expiry(DataAccess(db.MainConnection(), db.dialect()), office());
    std::vector<double> ms;
    QElapsedTimer timer;
    for (int i = 0; i < 7; ++i) {
        timer.start();
        expiry.expireAll(kRunDay);
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(ms);
}

void tillOnAgainstOff(Engine engine, int operations)
{
    BenchDatabase off(engine);
    BenchDatabase on(engine);
    setRule(on.database(), 12);
    const Medians m = compare(engineLabel(engine), kavuroOperation(on.database()),
                              kavuroOperation(off.database()), operations);
    row(QStringLiteral("Till operation, expiry on vs off, %1 (us)").arg(QLatin1String(engineLabel(engine))),
        m.kavuro, m.raw, "us", "x<=1.10");
}

void runAtScale(Engine engine)
{
    BenchDatabase few(engine, kFewCards);
    BenchDatabase many(engine, kManyCards);
    std::printf("%s: filling %d awards on %d cards...\n", engineLabel(engine), kManyAwards, kManyCards);
    std::fflush(stdout);
    addAwards(few.database(), kFewAwards, kFewCards);
    addAwards(many.database(), kManyAwards, kManyCards);
    const RunFigures small = officeRun(few.database());
    const RunFigures large = officeRun(many.database());
    row(QStringLiteral("Office expiry run at 100,000 cards + 1M awards vs 1,000 cards, %1 (us per card expired)")
            .arg(QLatin1String(engineLabel(engine))),
        large.perCardUs, small.perCardUs, "us", "x<=1.30");
    row(QStringLiteral("Office expiry run at 100,000 cards + 1M awards, %1: whole run (s)")
            .arg(QLatin1String(engineLabel(engine))),
        large.totalS, 0, "s", "-");
    row(QStringLiteral("Office expiry run at 100,000 cards + 1M awards, nothing left to expire, %1 (ms)")
            .arg(QLatin1String(engineLabel(engine))),
        nothingToExpireMs(many.database()), 0, "ms", "<=100");
}

} // namespace

int main(int argc, char* argv[])
{
    pinLocalTimeZone(); // as the program does at its start
    QCoreApplication app(argc, argv);
    const int operations = argc > 1 ? std::max(60, std::atoi(argv[1])) : 1200;
    for (const Engine engine : {Engine::Sqlite, Engine::Postgres}) {
        if (engine == Engine::Postgres && !postgresConfigured())
            break;
        tillOnAgainstOff(engine, operations);
    }
    if (argc > 2 && QByteArray(argv[2]) == "--no-scale")
        return 0;
    for (const Engine engine : {Engine::Sqlite, Engine::Postgres}) {
        if (engine == Engine::Postgres && !postgresConfigured())
            break;
        runAtScale(engine);
    }
    return 0;
}
