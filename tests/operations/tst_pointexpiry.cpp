/*
 * Runs point-expiry scenarios on each database engine and checks that the card balance, the sum of
 * its transaction rows and the sum of its point lots always agree. Story replays a scripted list
 * of steps through the till, office, company and expiry services, with every service clocked to
 * the step's own date. After each step, balancesDisagree checks every card the story has touched.
 * At the end, lotsOf and expiryReasons render the final lots and expiry rows as text to compare
 * against each data row. Other tests seed lots directly and call PointExpiry, including one where
 * two tills and the office run at once in threads, each on its own cloned connection created by
 * OnOwnConnection.
 */
#include "CompanyService.h"
#include "OperationsService.h"
#include "PointExpiry.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillService.h"
#include "TillTestData.h"
#include "TillWriteTurn.h"
#include "TransKind.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <functional>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// A fixed office user with id 2 at Norte, used for office operations and expiry runs. The
// expiry-row count that filters on CashierID = 2 depends on this id.
CurrentUserInfo manager()
{
    CurrentUserInfo user;
    user.UserId = 2;
    user.FirstName = QStringLiteral("Gerardo");
    user.LastName = QStringLiteral("Ruiz");
    user.Role = QStringLiteral("Manager");
    user.Branch = QStringLiteral("Norte");
    return user;
}

// Runs a one-value query with :serial bound to the card and reads the result as Money.
Money sumOf(const QSqlDatabase& db, const QString& sql, const QString& serial)
{
    return Money::fromVariant(scalar(db, sql, {{QStringLiteral("serial"), serial}}));
}

// The card's balance, the sum of its rows and the sum of its lots agree and are not negative.
QString balancesDisagree(const QSqlDatabase& db, const QString& serial)
{
    const Money card =
        sumOf(db, QStringLiteral("SELECT LoyaltyPoint FROM Card WHERE CardSerial = :serial"), serial);
    // COALESCE makes a card with no rows sum to 0 instead of NULL, so it can be compared with the
    // card's balance.
    const Money rows = sumOf(
        db, QStringLiteral("SELECT COALESCE(SUM(Point), 0) FROM TransTab WHERE CardSerial = :serial"), serial);
    const Money lots = sumOf(
        db, QStringLiteral("SELECT COALESCE(SUM(PointLeft), 0) FROM PointLot WHERE CardSerial = :serial"), serial);
    // Counted on their own because sums can hide them: lots of 50 and -10 add up to 40 and would
    // match a balance of 40.
    const int negativeLots =
        scalar(db, QStringLiteral("SELECT COUNT(*) FROM PointLot WHERE CardSerial = :serial AND PointLeft < 0"),
               {{QStringLiteral("serial"), serial}})
            .toInt();
    // An empty text means agreement, and callers test it with isEmpty.
    if (card == rows && card == lots && !card.isNegative() && negativeLots == 0)
        return {};
    // The four texts go in one arg call and the integer count in a second, since a single
    // multi-argument arg call takes only strings.
    return QStringLiteral("card %1: balance %2, rows %3, lots %4, negative lots %5")
        .arg(serial, card.toSqlString(), rows.toSqlString(), lots.toSqlString())
        .arg(negativeLots);
}

// The card's points left, by last day: "2026-07-10:70 never:20".
QString lotsOf(const QSqlDatabase& db, const QString& serial)
{
    // Groups the positive lots by last day. Ordering by "ExpiresOn IS NULL" first puts the lots
    // without a date (false sorts before true) after every dated one.
    QSqlQuery query = runSql(db,
                             QStringLiteral("SELECT ExpiresOn, SUM(PointLeft) FROM PointLot WHERE CardSerial = "
                                            ":serial AND PointLeft > 0 GROUP BY ExpiresOn ORDER BY ExpiresOn IS "
                                            "NULL, ExpiresOn"),
                             {{QStringLiteral("serial"), serial}});
    QStringList parts;
    while (query.next()) {
        const QVariant day = query.value(0);
        // The day may come back as a QDate or as another type. For the other type, the first ten
        // characters of its text are kept, which is the date part of an ISO date-time.
        const QString shown = day.isNull() ? QStringLiteral("never")
                              : day.typeId() == QMetaType::QDate
                                  ? day.toDate().toString(Qt::ISODate)
                                  : day.toString().left(10);
        // Dividing hundredths by 100 keeps whole points only: 70.00 points is 7000 hundredths,
        // printed as "70".
        parts << shown + u':' + QString::number(Money::fromVariant(query.value(1)).hundredths() / 100);
    }
    // Gives an empty text when the card has no positive lot, which is what a data row of ""
    // expects.
    return parts.join(u' ');
}

// The card's expiry rows in insertion order, each as "Reason Point", for example "Vencimiento de
// puntos al 10/07/2026 -70.00".
QStringList expiryReasons(const QSqlDatabase& db, const QString& serial)
{
    QSqlQuery query = runSql(db,
                             QStringLiteral("SELECT Reason, Point FROM TransTab WHERE CardSerial = :serial AND "
                                            "TransKind = :kind ORDER BY TransID"),
                             {{QStringLiteral("serial"), serial}, {QStringLiteral("kind"), int(TransKind::Expiry)}});
    QStringList reasons;
    while (query.next())
        reasons << query.value(0).toString() + u' ' + Money::fromVariant(query.value(1)).toSqlString();
    return reasons;
}

// Plays a card's story a step at a time, each on its own day, through the
// services the screens use: a till reads the card (expiring what lapsed)
// before it operates.
class Story
{
public:
    // The company rules are written before any till is built; till() reads CompanyRules again on
    // each call, so later rule steps take effect.
    explicit Story(EngineFixture& fx) : m_fx(fx)
    {
        RulesSeed rules;
        rules.pointAddPer = cents(10000); // a point per peso: the purchase is the points
        setCompany(fx.main(), fx.dialect(), rules);
    }

    // The card the story is now on, which changes with each replacement.
    QString serial() const { return m_serial; }
    // Every card the story has used, old and new, so the per-step checks cover all of them.
    QStringList serials() const { return m_serials; }

    // Returns an empty text when the step did what it should.
    QString play(const QString& step)
    {
        // A step is a verb, an ISO date, then the verb's arguments, all separated by spaces.
        const QStringList w = step.split(u' ', Qt::SkipEmptyParts);
        const QString& verb = w.at(0);
        const QDate day = QDate::fromString(w.at(1), Qt::ISODate);
        // By default a step happens at noon of its day, and the services see this time through
        // their clocks.
        m_now = day.startOfDay().addSecs(12 * 3600);
        if (w.size() > 3 && w.at(3) == QLatin1String("at"))
            m_now = QDateTime(day, QTime::fromString(w.at(4), QStringLiteral("HH:mm:ss")));
        if (verb == QLatin1String("rule"))
            return setRule(w.at(2).toInt());
        if (verb == QLatin1String("award"))
            return tillOperation(w.at(2), false);
        if (verb == QLatin1String("redeem"))
            return tillOperation(w.at(2), true);
        // Neither read nor office appends to m_rows, so they take no number for "void N".
        if (verb == QLatin1String("read"))
            return read().has_value() ? QString() : QStringLiteral("card not shown");
        if (verb == QLatin1String("office")) {
            // Expires every card's lapsed points as the manager, as of the step's date.
            PointExpiry(data(), manager()).expireAll(m_now.date());
            return {};
        }
        if (verb == QLatin1String("adjust"))
            return stored(operations().adjust(m_serial, Money(), points(w.at(2)), QStringLiteral("Cortesía"),
                                              w.contains(QStringLiteral("perpetual"))));
        if (verb == QLatin1String("void")) {
            const OperationOutcome outcome =
                operations().voidOperation(m_rows.value(w.at(2).toInt() - 1), QStringLiteral("Error"));
            if (w.contains(QStringLiteral("refused")))
                return outcome.stored ? QStringLiteral("void stored") : (m_rows << 0, QString());
            return stored(outcome);
        }
        if (verb == QLatin1String("replace")) {
            // The new serial is the current one plus one as a number, for example 1001 becomes
            // 1002.
            const QString next = QString::number(m_serial.toInt() + 1);
            const QString result =
                stored(operations().replaceCard(m_serial, next, QStringLiteral("Tarjeta perdida")));
            m_serial = next;
            m_serials << next;
            return result;
        }
        // Any other verb fails the step, so a typo in the data cannot pass silently.
        return QStringLiteral("unknown step ") + step;
    }

private:
    DataAccess data() const { return {m_fx.main(), m_fx.dialect()}; }

    // Turns whole points into Money hundredths, for example "-10" becomes -1000.
    static Money points(const QString& text) { return Money::fromHundredths(text.toLongLong() * 100); }

    // A fresh service on each call. The lambda captures this, so the clock reads m_now when it is
    // called, which is the time of the step being played.
    OperationsService operations() const
    {
        OperationsService service(data(), manager());
        service.setClock([this] { return m_now; });
        return service;
    }

    TillService till() const
    {
        TillService service(data(), CompanyRules::read(m_fx.main()), cashier(), kMexico);
        service.setClock([this] { return m_now; });
        return service;
    }

    // Looks the card up as a points till would on the step's date. It returns nothing if the card
    // is not shown, and expires lapsed points before the card is used.
    std::optional<CardInfo> read() const
    {
        LookupResult found = CardLookup(m_fx.main(), CompanyRules::read(m_fx.main()), TillKind::Points)
                                 .findCard(m_serial, {}, m_now.date());
        if (!found.shown())
            return std::nullopt;
        till().expireLapsedPoints(*found.card, m_now.date());
        return found.card;
    }

    // Returns a failure text when the card is not shown or the till refuses. On success it records
    // the row's TransID for later "void N" steps.
    QString tillOperation(const QString& amount, bool redeem)
    {
        const auto card = read();
        if (!card)
            return QStringLiteral("card not shown");
        const TillResult result =
            redeem ? till().redeem({card, QStringLiteral("0"), amount, {}, QStringLiteral("R")})
                   : till().award({card, amount, {}, {}, QStringLiteral("R")});
        if (!result.isStored())
            return QStringLiteral("till refused: ") + result.message.text;
        m_rows << result.stored.TransID;
        return {};
    }

    // Records the stored TransID for "void N"; a refusal becomes the step's failure text.
    QString stored(const OperationOutcome& outcome)
    {
        if (!outcome.stored)
            return QStringLiteral("refused: ") + outcome.message;
        m_rows << outcome.TransID;
        return {};
    }

    // Saves the company row with a new expiry length, as of the step's date. It appends 0 whether
    // or not the save works, because a rule step takes a number but stores no transaction row.
    QString setRule(int months)
    {
        CompanyEntry entry;
        entry.row = *CompanyRepository(m_fx.main()).company();
        entry.expiry = PointExpiryRule{months};
        const SaveOutcome saved = CompanyService(data(), kMexico).save(entry, m_now.date());
        m_rows << 0;
        return saved.saved() ? QString() : saved.message;
    }

    // A reference, so a Story must not outlive the fixture it was built on.
    EngineFixture& m_fx;
    QString m_serial = QStringLiteral("1001");
    QStringList m_serials{QStringLiteral("1001")};
    QList<qint64> m_rows; // the row each step stored, by step number
    // Set by play before any service is built, and read by every service clock.
    QDateTime m_now;
};

// Runs `work` on its own connection (a clone of the fixture's) in its own thread.
class OnOwnConnection : public QThread
{
public:
    // Takes a connection name, not a connection, because a Qt connection may be used only in the
    // thread that created it; run() clones it there.
    OnOwnConnection(const QString& mainName, std::function<void(QSqlDatabase)> work)
        : m_mainName(mainName), m_work(std::move(work))
    {
    }
    // Empty on success. It is written by the thread and read by the test only after wait()
    // returns.
    QString error;

protected:
    void run() override
    {
        // The object's address makes the name unique, so the three threads' clones never share a
        // connection name.
        const QString name = QStringLiteral("expiry-%1").arg(quintptr(this));
        {
            // The inner scope destroys this handle before removeDatabase, which expects no handle
            // to the connection to remain.
            QSqlDatabase db = QSqlDatabase::cloneDatabase(m_mainName, name);
            if (!db.open()) {
                error = QStringLiteral("open failed");
            } else {
                try {
                    // Work reports failure by throwing AppError, and its description becomes the
                    // error text.
                    m_work(db);
                } catch (const AppError& e) {
                    error = e.description();
                }
                // Releases what is kept under this connection's name, the prepared queries and the
                // write-turn entry, before closing it.
                releasePreparedQueries(name);
                TillWriteTurn::releaseConnection(name);
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

private:
    QString m_mainName;
    std::function<void(QSqlDatabase)> m_work;
};

} // namespace

// Points that expire: lots kept with every write, drawn soonest-expiring
// first, and expiry as rows, on both engines.
class tst_pointexpiry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test function runs once for each engine row.
    void initTestCase_data() { addEngineRows(); }
    void stories_data();
    void stories();
    void lastDayClampsToTheMonth();
    void officeRunExpiresEveryCardOncePerDay();
    void twoTillsAndTheOfficeRunExpireOnce();
};

void tst_pointexpiry::stories_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("lots");     // of the card the story ends on
    QTest::addColumn<QStringList>("expired"); // its expiry rows
    // Steps are numbered from 1 for "void N"; "rule" is a step too.
    QTest::newRow("redemption draws the soonest first")
        << QStringList{"rule 2026-01-01 6", "award 2026-01-10 100", "award 2026-03-05 50", "redeem 2026-04-01 120"}
        << "2026-09-05:30" << QStringList{};
    // With a 6-month rule, the awards last through 07-10 and 09-05. Redeeming 120 takes 100 from
    // the 07-10 lot and 20 from the 09-05 lot, and voiding step 4 puts each part back in its own
    // lot.
    QTest::newRow("void of a redemption gives the dates back")
        << QStringList{"rule 2026-01-01 6", "award 2026-01-10 100", "award 2026-03-05 50", "redeem 2026-04-01 120",
                       "void 2026-04-02 4"}
        << "2026-07-10:100 2026-09-05:50" << QStringList{};
    // Redeeming 30 leaves 70 in the 07-10 lot. Voiding award 2 removes those 70, then takes the
    // other 30 from the 09-05 lot: 50 - 30 = 20.
    QTest::newRow("void of an award takes back what is left, then the rest")
        << QStringList{"rule 2026-01-01 6", "award 2026-01-10 100", "award 2026-03-05 50", "redeem 2026-04-01 30",
                       "void 2026-04-02 2"}
        << "2026-09-05:20" << QStringList{};
    // Award 3 has only 30 of its 50 points left after the redemption, so voiding it is refused and
    // the lots stay as they were.
    QTest::newRow("void of a spent award is refused as before")
        << QStringList{"rule 2026-01-01 6", "award 2026-01-10 100", "award 2026-03-05 50", "redeem 2026-04-01 120",
                       "void 2026-04-02 3 refused"}
        << "2026-09-05:30" << QStringList{};
    // The dated 40 lasts to 08-01 and the 25 never expires. The -10 comes from the 08-01 lot
    // first, and voiding it restores 40.
    QTest::newRow("adjustments: dated, without expiry, taken")
        << QStringList{"rule 2026-01-01 6", "adjust 2026-02-01 40", "adjust 2026-02-01 25 perpetual",
                       "adjust 2026-03-01 -10", "void 2026-03-02 4"}
        << "2026-08-01:40 never:25" << QStringList{};
    // With no rule, the award's 10 points never expire. Voiding step 1 removes the 40-point lot.
    QTest::newRow("void of an adjustment takes its lot back")
        << QStringList{"adjust 2026-02-01 40 perpetual", "award 2026-02-01 10", "void 2026-02-02 1"}
        << "never:10" << QStringList{};
    // Turning on a 3-month rule on 02-01 dates the held 80 to 05-01, but not the perpetual 20. The
    // award of 5 on 02-01 joins that day, giving 85. The 6-month rule then dates only the award of
    // 7, to 09-01.
    QTest::newRow("turning the rule on dates what is held, changing it dates nothing")
        << QStringList{"award 2026-01-05 80", "adjust 2026-01-05 20 perpetual", "rule 2026-02-01 3",
                       "award 2026-02-01 5", "rule 2026-03-01 6", "award 2026-03-01 7"}
        << "2026-05-01:85 2026-09-01:7 never:20" << QStringList{};
    // The lots move to card 1002 unchanged. Reading it on 07-11 expires the 70 left in the 07-10
    // lot.
    QTest::newRow("the new card keeps the dates")
        << QStringList{"rule 2026-01-01 6", "award 2026-01-10 100", "award 2026-03-05 50", "redeem 2026-04-01 30",
                       "replace 2026-04-02", "read 2026-07-11"}
        << "2026-09-05:50" << QStringList{"Vencimiento de puntos al 10/07/2026 -70.00"};
    // The redemption was made on 1001, but voiding it returns the 30 to 1002's 07-10 lot, bringing
    // it to 100.
    QTest::newRow("void of a redemption after a replacement reaches the new card with its date")
        << QStringList{"rule 2026-01-01 6", "award 2026-01-10 100", "redeem 2026-02-01 30", "replace 2026-02-02",
                       "void 2026-02-03 3"}
        << "2026-07-10:100" << QStringList{};
    // An award on 01-31 plus one month clamps to 02-28, and the points are still there when read
    // that day.
    QTest::newRow("usable through the last day")
        << QStringList{"rule 2026-01-01 1", "award 2026-01-31 100", "read 2026-02-28 at 23:59:59"}
        << "2026-02-28:100" << QStringList{};
    // The 100 due 02-28 lapse by 03-01, while the 30 from 02-15 last until 03-15.
    QTest::newRow("lapsed at midnight")
        << QStringList{"rule 2026-01-01 1", "award 2026-01-31 100", "award 2026-02-15 30",
                       "read 2026-03-01 at 00:00:00"}
        << "2026-03-15:30" << QStringList{"Vencimiento de puntos al 28/02/2026 -100.00"};
    // The read on 02-11 expires the 60 left. The void returns 40 to the lot dated 02-10, which is
    // already past, so the next read expires it too and no lot is left.
    QTest::newRow("a redemption given back past its date lapses at the next read")
        << QStringList{"rule 2026-01-01 1", "award 2026-01-10 100", "redeem 2026-02-01 40", "read 2026-02-11",
                       "void 2026-02-12 3", "read 2026-02-12"}
        << "" << QStringList{"Vencimiento de puntos al 10/02/2026 -60.00",
                             "Vencimiento de puntos al 10/02/2026 -40.00"};
    // One office run expires the 02-10 and 02-20 lots as two rows. The later award of 5 is dated
    // 04-01.
    QTest::newRow("office run, one row per last day")
        << QStringList{"rule 2026-01-01 1", "award 2026-01-10 100", "award 2026-01-20 50", "office 2026-03-01",
                       "award 2026-03-01 5"}
        << "2026-04-01:5" << QStringList{"Vencimiento de puntos al 10/02/2026 -100.00",
                                         "Vencimiento de puntos al 20/02/2026 -50.00"};
    // No rule step leaves the months at 0, so even reads ten years later expire nothing.
    QTest::newRow("with the rule at 0 nothing lapses")
        << QStringList{"award 2026-01-10 100", "read 2036-01-10", "office 2036-01-10"} << "never:100"
        << QStringList{};
}

// Checking every card after every step means points left behind on a replaced card fail at the
// step that left them.
void tst_pointexpiry::stories()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QStringList, steps);
    QFETCH(QString, lots);
    QFETCH(QStringList, expired);
    addCard(fx.main(), fx.dialect(), {});
    Story story(fx);
    for (const QString& step : steps) {
        const QString failed = story.play(step);
        QVERIFY2(failed.isEmpty(), qPrintable(step + QStringLiteral(": ") + failed));
        for (const QString& serial : story.serials()) {
            const QString disagree = balancesDisagree(fx.main(), serial);
            QVERIFY2(disagree.isEmpty(), qPrintable(step + QStringLiteral(": ") + disagree));
        }
    }
    // The final lots and expiry rows are those of the current card only.
    QCOMPARE(lotsOf(fx.main(), story.serial()), lots);
    QCOMPARE(expiryReasons(fx.main(), story.serial()), expired);
    // A card replaced holds nothing.
    for (const QString& serial : story.serials())
        if (serial != story.serial())
            QCOMPARE(lotsOf(fx.main(), serial), QString());
}

// Adding months clamps to the month's end: Jan 31 plus one month is Feb 28, and a leap day plus
// twelve months is 2025-02-28. Zero months gives no last day, and text that is not a positive
// number reads as 0 months.
void tst_pointexpiry::lastDayClampsToTheMonth()
{
    QCOMPARE(PointExpiryRule{1}.lastDayFor(QDate(2026, 1, 31)), QDate(2026, 2, 28));
    QCOMPARE(PointExpiryRule{12}.lastDayFor(QDate(2024, 2, 29)), QDate(2025, 2, 28));
    QCOMPARE(PointExpiryRule{0}.lastDayFor(QDate(2026, 1, 31)), std::nullopt);
    QCOMPARE(PointExpiryRule::fromText(QStringLiteral("x")).months, 0);
    QCOMPARE(PointExpiryRule::fromText(QStringLiteral("-3")).months, 0);
}

// Each credit is written as an office row, a balance and a lot in one transaction, so each lot
// gets a chosen last day without going through the services.
void tst_pointexpiry::officeRunExpiresEveryCardOncePerDay()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const DataAccess data{fx.main(), fx.dialect()};
    for (const char* serial : {"1001", "1002", "1003"})
        addCard(fx.main(), fx.dialect(), {.serial = QString::fromLatin1(serial)});
    const PointLotRepository lots(data);
    const TransactionRepository rows(fx.main(), fx.dialect());
    // 1001 and 1002 hold lapsed points, 1003 points still good.
    const QList<std::tuple<QString, int, QDate>> credits{{QStringLiteral("1001"), 10, QDate(2026, 5, 31)},
                                                          {QStringLiteral("1002"), 20, QDate(2026, 5, 1)},
                                                          {QStringLiteral("1002"), 3, QDate(2026, 6, 1)},
                                                          {QStringLiteral("1003"), 40, QDate(2026, 6, 1)}};
    for (const auto& [serial, points, lastDay] : credits) {
        TransactionGuard transaction(fx.main(), fx.dialect());
        TransTabRow row;
        row.TransKind = int(TransKind::Adjustment);
        row.CardSerial = serial;
        row.Point = cents(points * 100);
        row.SumAmount = Money();
        row.Reason = QStringLiteral("Saldo");
        const qint64 id = rows.insertOfficeRow(row, std::nullopt);
        CardRepository(data).addToBalances(serial, Money(), cents(points * 100), Money());
        lots.addLot(serial, id, cents(points * 100), lastDay);
        transaction.commit();
    }
    const PointExpiry expiry(data, manager());
    // On 06-01 the lots that end 05-31 (1001: 10) and 05-01 (1002: 20) have lapsed, while those
    // ending 06-01 are still usable. That is 2 cards and 30 points, or 3000 hundredths.
    const auto first = expiry.runOncePerDay(QDate(2026, 6, 1));
    QVERIFY(first.has_value());
    QCOMPARE(first->cards, 2);
    QCOMPARE(first->points, cents(3000));
    QVERIFY(PointExpiry::summary(*first).endsWith(QStringLiteral(" puntos de 2 tarjeta(s).")));
    // A second start that day, on this PC or another, does not run again.
    QVERIFY(!expiry.runOncePerDay(QDate(2026, 6, 1)).has_value());
    // On 06-02, 1002's 3 and 1003's 40 lapse: 2 cards and 4300 hundredths. The two runs expire
    // four lots in all, matching the four expiry rows counted below.
    const auto nextDay = expiry.runOncePerDay(QDate(2026, 6, 2));
    QVERIFY(nextDay.has_value());
    QCOMPARE(nextDay->cards, 2);
    QCOMPARE(nextDay->points, cents(4300));
    for (const char* serial : {"1001", "1002", "1003"}) {
        const QString disagree = balancesDisagree(fx.main(), QString::fromLatin1(serial));
        QVERIFY2(disagree.isEmpty(), qPrintable(disagree));
        QCOMPARE(balancesOf(fx.main(), QString::fromLatin1(serial)).points, Money());
    }
    // The expiry rows say who ran it.
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM TransTab WHERE TransKind = 6 AND CashierID = 2"))
                 .toInt(),
             4);
}

// Two tills and the office run expire the same twelve cards at once, and each card must end with
// exactly one expiry row.
void tst_pointexpiry::twoTillsAndTheOfficeRunExpireOnce()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const DataAccess data{fx.main(), fx.dialect()};
    RulesSeed rules;
    rules.pointAddPer = cents(10000);
    setCompany(fx.main(), fx.dialect(), rules);
    // Many cards with lapsed points, so that the three meet on some of them.
    constexpr int kCards = 12;
    const PointLotRepository lots(data);
    const TransactionRepository rows(fx.main(), fx.dialect());
    QStringList serials;
    // Each card gets a 10-point lot whose last day, 01-31, has passed by 02-01.
    for (int i = 0; i < kCards; ++i) {
        const QString serial = QString::number(5000 + i);
        serials << serial;
        addCard(fx.main(), fx.dialect(), {.serial = serial});
        TransactionGuard transaction(fx.main(), fx.dialect());
        TransTabRow row;
        row.TransKind = int(TransKind::Adjustment);
        row.CardSerial = serial;
        row.Point = cents(1000);
        row.SumAmount = Money();
        row.Reason = QStringLiteral("Saldo");
        const qint64 id = rows.insertOfficeRow(row, std::nullopt);
        CardRepository(data).addToBalances(serial, Money(), cents(1000), Money());
        lots.addLot(serial, id, cents(1000), QDate(2026, 1, 31));
        transaction.commit();
    }
    const QDate today(2026, 2, 1);
    // It starts at zero, so each thread blocks in acquire until all three have started and
    // release(3) lets them go together.
    QSemaphore start;
    // Failures are thrown as AppError so run() stores them in the thread's error. After expiry,
    // each card read must show zero points.
    const auto tillReading = [&](QSqlDatabase db) {
        start.acquire();
        const DataAccess own{db, fx.dialect()};
        const CompanyRules companyRules = CompanyRules::read(db);
        const TillService till(own, companyRules, cashier(), kMexico);
        for (const QString& serial : serials) {
            LookupResult found = CardLookup(db, companyRules, TillKind::Points).findCard(serial, {}, today);
            if (!found.shown())
                throw AppError(1, QStringLiteral("not shown"), QStringLiteral("test"));
            till.expireLapsedPoints(*found.card, today);
            if (!found.card->LoyaltyPoint.isZero())
                throw AppError(1, QStringLiteral("lapsed points shown"), QStringLiteral("test"));
        }
    };
    OnOwnConnection till1(fx.main().connectionName(), tillReading);
    OnOwnConnection till2(fx.main().connectionName(), tillReading);
    OnOwnConnection office(fx.main().connectionName(), [&](QSqlDatabase db) {
        start.acquire();
        PointExpiry({db, fx.dialect()}, manager()).expireAll(today);
    });
    for (QThread* thread : {static_cast<QThread*>(&till1), static_cast<QThread*>(&till2),
                            static_cast<QThread*>(&office)})
        thread->start();
    start.release(3);
    for (QThread* thread : {static_cast<QThread*>(&till1), static_cast<QThread*>(&till2),
                            static_cast<QThread*>(&office)})
        QVERIFY(thread->wait(60000));
    QVERIFY2(till1.error.isEmpty(), qPrintable(till1.error));
    QVERIFY2(till2.error.isEmpty(), qPrintable(till2.error));
    QVERIFY2(office.error.isEmpty(), qPrintable(office.error));
    // Whichever thread reached a card first, it has exactly one 10-point expiry row for
    // 31/01/2026, and its balances agree.
    for (const QString& serial : serials) {
        QCOMPARE(expiryReasons(fx.main(), serial), QStringList{"Vencimiento de puntos al 31/01/2026 -10.00"});
        const QString disagree = balancesDisagree(fx.main(), serial);
        QVERIFY2(disagree.isEmpty(), qPrintable(disagree));
    }
}

// Runs the tests without a GUI application; the threads need only Qt's core event classes.
QTEST_GUILESS_MAIN(tst_pointexpiry)
#include "tst_pointexpiry.moc"
