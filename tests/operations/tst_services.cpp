/*
 * Tests the operations office and the till's approval rules against each database engine: voids,
 * balance adjustments, card replacement, cashier limits, approval by a second user, how reports
 * mark these rows, and the void receipt. Each test builds a fresh engine fixture, seeds card 1001
 * and drives OperationsService or TillService the way the screens do. Refused operations are
 * checked to leave the card's balances and the transaction row count unchanged. The helpers in the
 * unnamed namespaces build the users, tills and card lookups the tests share. OnOwnConnection runs
 * work on a cloned connection in its own thread, so two writers can race on the same card.
 */
#include "CashierLimits.h"
#include "LoginService.h"
#include "OperationsService.h"
#include "PasswordHash.h"
#include "ReadBack.h"
#include "Report.h"
#include "ReportLayouts.h"
#include "ReportRepository.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillService.h"
#include "TillTestData.h"
#include "TillWriteTurn.h"
#include "TransKind.h"
#include "UserService.h"
#include "VoidReceipt.h"

#include <QTest>
#include <QThread>
#include <functional>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// The office's manager: another user than the cashier, at another branch, so
// a void or an adjustment can never pass for the cashier's own work.
CurrentUserInfo manager()
{
    // Tests copy this user and overwrite only Role to check role refusals, so UserId stays 2; the
    // report test also selects this user's movements by that id.
    CurrentUserInfo user;
    user.UserId = 2;
    user.FirstName = QStringLiteral("Gerardo");
    user.LastName = QStringLiteral("Ruiz");
    user.Role = QStringLiteral("Manager");
    user.Branch = QStringLiteral("Norte");
    user.LoginName = QStringLiteral("gerardo");
    return user;
}

// A till with company rules of 10 % points, as the screens build it.
TillService till(EngineFixture& fx, const CurrentUserInfo& user = cashier())
{
    // pointAddPer is given in cents, so cents(1000) is the 10 % rate: a load of 100 earns 10.00
    // points.
    RulesSeed rules;
    rules.pointAddPer = cents(1000);
    // The rules are written to the main database before CompanyRules::read, so the till always
    // sees the rules just written; calling till() again rewrites the same values.
    setCompany(fx.main(), fx.dialect(), rules);
    return TillService({fx.main(), fx.dialect()}, CompanyRules::read(fx.main()), user, kMexico);
}

CardInfo shown(EngineFixture& fx, const QString& serial, TillKind kind = TillKind::Wallet)
{
    // The lookup runs as a till of the given kind would run it, so a card that kind refuses (a
    // replaced card, for example) never gets past this helper.
    const LookupResult found =
        CardLookup(fx.main(), CompanyRules::read(fx.main()), kind).findCard(serial, {});
    // qFatal stops the whole test run, since no later check means anything without the card.
    if (!found.shown())
        qFatal("card %s not shown", qPrintable(serial));
    return *found.card;
}

qint64 load(EngineFixture& fx, const QString& serial, const QString& amount)
{
    // Each call builds a fresh till with the default cashier, so every load is the cashier's own
    // work with reference R1.
    const TillResult r = till(fx).load({shown(fx, serial), amount, QStringLiteral("R1")});
    if (!r.isStored())
        qFatal("load refused: %s", qPrintable(r.message.text));
    return r.stored.TransID;
}

// Runs `work` on its own connection (a clone of the fixture's) in its own thread.
class OnOwnConnection : public QThread
{
public:
    // Only the connection name is kept; the connection itself is cloned inside run, on the worker
    // thread.
    OnOwnConnection(const QString& mainName, std::function<QString(QSqlDatabase)> work)
        : m_mainName(mainName), m_work(std::move(work))
    {
    }
    // Read by the test only after wait() has returned; holds "open failed", an "error: " text or
    // whatever work returned.
    QString result;

protected:
    void run() override
    {
        // The object's address makes the name unique per thread object, so two workers never
        // collide in Qt's global table of connection names.
        const QString name = QStringLiteral("ops-%1").arg(quintptr(this));
        {
            // A QSqlDatabase connection may only be used by the thread that created it, which is
            // why the clone is made here and not in the constructor.
            QSqlDatabase db = QSqlDatabase::cloneDatabase(m_mainName, name);
            if (!db.open()) {
                result = QStringLiteral("open failed");
            } else {
                // AppError is turned into text so the thread never ends with an exception, and the
                // test can compare results as strings.
                try {
                    result = m_work(db);
                } catch (const AppError& e) {
                    result = QStringLiteral("error: ") + e.description();
                }
                // State the program keeps per connection name is released before the connection
                // closes, so none of it outlives this name.
                releasePreparedQueries(name);
                TillWriteTurn::releaseConnection(name);
                db.close();
            }
        }
        // removeDatabase runs after the inner scope ends, so no QSqlDatabase handle to the
        // connection is still alive; Qt warns if one is.
        QSqlDatabase::removeDatabase(name);
    }

private:
    QString m_mainName;
    std::function<QString(QSqlDatabase)> m_work;
};

} // namespace

// Voids, adjustments, card replacement and cashier limits on both engines.
class tst_operations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Global data: every test function below runs once per engine row.
    void initTestCase_data() { addEngineRows(); }

    void voidRestoresBalancesAndLinksRows();
    void voidIsRefused_data();
    void voidIsRefused();
    void twoVoidsAtOnceStoreOne();
    void voidRacingPaymentLeavesNoNegative();
    void adjustmentRules_data();
    void adjustmentRules();
    void replacementMovesBothBalances();
    void cashierLimits_data();
    void cashierLimits();
    void approvalComesFromAnotherUser();
    void reportsMarkTheRows();
    void voidReceiptLines();
};

// Card 1001 starts with a wallet of 10.00; loading 100 brings it to 110.00, and voiding that load
// must bring back exactly the balances taken before it.
void tst_operations::voidRestoresBalancesAndLinksRows()
{
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {.wallet = cents(1000), .purchases = cents(500)});
    const CardBalances before = balancesOf(fx.main(), QStringLiteral("1001"));
    const qint64 loaded = load(fx, QStringLiteral("1001"), QStringLiteral("100"));
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("1001")).wallet, cents(11000));

    const OperationOutcome voided = OperationsService({fx.main(), fx.dialect()}, manager())
                                        .voidOperation(loaded, QStringLiteral("Tecleó 100"));
    QVERIFY2(voided.stored, qPrintable(voided.message));
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("1001")), before);
    const QVariantMap row = transRow(fx.main(), voided.TransID);
    QCOMPARE(row.value(QStringLiteral("transkind")).toInt(), int(TransKind::Void));
    QCOMPARE(row.value(QStringLiteral("linkedtransid")).toLongLong(), loaded);
    QCOMPARE(row.value(QStringLiteral("reason")).toString(), QStringLiteral("Tecleó 100"));
    // The void row mirrors the load: amount -100.00 and points -10.00, which is 10 % of 100.
    QCOMPARE(Money::fromVariant(row.value(QStringLiteral("amount"))), cents(-10000));
    QCOMPARE(Money::fromVariant(row.value(QStringLiteral("point"))), cents(-1000));
    // The outcome reports the wallet after the void, back to 10.00.
    QCOMPARE(voided.wallet, cents(1000));

    // A points-only operation has no amount, and neither has its void.
    const TillResult awarded = till(fx).award({shown(fx, QStringLiteral("1001"), TillKind::Points),
                                               QStringLiteral("200"),
                                               {},
                                               {},
                                               QStringLiteral("R2")});
    QVERIFY(awarded.isStored());
    QVERIFY(transRow(fx.main(), awarded.stored.TransID).value(QStringLiteral("amount")).isNull());
    // The award's 200 is a purchase at 10 %, which earned 20.00 points, so the void takes back
    // -20.00 points and still records no amount.
    const OperationOutcome pointsVoided = OperationsService({fx.main(), fx.dialect()}, manager())
                                              .voidOperation(awarded.stored.TransID, QStringLiteral("Doble"));
    QVERIFY2(pointsVoided.stored, qPrintable(pointsVoided.message));
    const QVariantMap pointsRow = transRow(fx.main(), pointsVoided.TransID);
    QVERIFY(pointsRow.value(QStringLiteral("amount")).isNull());
    QCOMPARE(Money::fromVariant(pointsRow.value(QStringLiteral("point"))), cents(-2000));
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("1001")), before);
}

void tst_operations::voidIsRefused_data()
{
    // Each row gives the acting user's role, the reason typed, a key for the operation to void and
    // a text the refusal message must contain.
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("target"); // load, void, voided or missing
    QTest::addColumn<QString>("message");
    QTest::newRow("cashier") << "Cashier"
                             << "motivo"
                             << "load"
                             << "Solo un Administrador";
    // A reason of blanks only is refused like an empty one.
    QTest::newRow("no reason") << "Admin"
                               << "  "
                               << "load"
                               << "Escriba el motivo";
    QTest::newRow("a void") << "Admin"
                            << "motivo"
                            << "void"
                            << "Solo se pueden anular";
    QTest::newRow("missing row") << "Admin"
                                 << "motivo"
                                 << "missing"
                                 << "no existe";
    QTest::newRow("second void") << "Admin"
                                 << "motivo"
                                 << "voided"
                                 << "ya fue anulada";
}

void tst_operations::voidIsRefused()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QString, role);
    QFETCH(QString, reason);
    QFETCH(QString, target);
    QFETCH(QString, message);
    addCard(fx.main(), fx.dialect(), {});
    // Setup: a first load of 50 is voided, then a second load of 50 stays live, so every target
    // kind exists.
    const qint64 first = load(fx, QStringLiteral("1001"), QStringLiteral("50"));
    const OperationOutcome voided =
        OperationsService({fx.main(), fx.dialect()}, manager()).voidOperation(first, QStringLiteral("error"));
    QVERIFY(voided.stored);
    const qint64 second = load(fx, QStringLiteral("1001"), QStringLiteral("50"));
    // The keys map to the live load, the void row itself, the already voided load and an id with
    // no row.
    const QMap<QString, qint64> ids{{QStringLiteral("load"), second},
                                    {QStringLiteral("void"), voided.TransID},
                                    {QStringLiteral("voided"), first},
                                    {QStringLiteral("missing"), 999999}};
    // Snapshots are taken after setup, so a refusal must leave both balances and the row count
    // exactly as they were.
    const CardBalances before = balancesOf(fx.main(), QStringLiteral("1001"));
    const qint64 rows = transCount(fx.main());
    CurrentUserInfo user = manager();
    // Only the role changes; "Cashier" is refused before any row is looked at, the Admin rows
    // reach the row checks.
    user.Role = role;
    const OperationOutcome outcome =
        OperationsService({fx.main(), fx.dialect()}, user).voidOperation(ids.value(target), reason);
    QVERIFY(!outcome.stored);
    QVERIFY2(outcome.message.contains(message), qPrintable(outcome.message));
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("1001")), before);
    QCOMPARE(transCount(fx.main()), rows);
}

void tst_operations::twoVoidsAtOnceStoreOne()
{
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {});
    const qint64 loaded = load(fx, QStringLiteral("1001"), QStringLiteral("80"));
    const SqlDialect& dialect = fx.dialect();
    // The lambda holds references to loaded and dialect; both stay in scope because the test waits
    // for both threads before returning.
    const auto voidIt = [&](QSqlDatabase db) {
        const OperationOutcome o =
            OperationsService({db, dialect}, manager()).voidOperation(loaded, QStringLiteral("doble"));
        return o.stored ? QStringLiteral("stored") : o.message;
    };
    OnOwnConnection a(fx.main().connectionName(), voidIt);
    OnOwnConnection b(fx.main().connectionName(), voidIt);
    a.start();
    b.start();
    // Both threads get up to 30 seconds; a timeout fails the test.
    QVERIFY(a.wait(30000) && b.wait(30000));
    const QStringList results{a.result, b.result};
    // Exactly one void may be stored; the other must see the first and answer that the operation
    // was already voided.
    QCOMPARE(results.count(QStringLiteral("stored")), 1);
    QVERIFY2(results.filter(QStringLiteral("ya fue anulada")).size() == 1, qPrintable(results.join(u'|')));
    // The card started empty, so after the load of 80 and a single void its wallet is zero again.
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("1001")).wallet, Money());
    QCOMPARE(scalar(fx.main(), QStringLiteral("SELECT COUNT(*) FROM TransTab WHERE TransKind = 1")).toInt(),
             1);
}

void tst_operations::voidRacingPaymentLeavesNoNegative()
{
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {});
    const qint64 loaded = load(fx, QStringLiteral("1001"), QStringLiteral("100"));
    const CardInfo card = shown(fx, QStringLiteral("1001")); // as the till shows it, before either runs
    const SqlDialect& dialect = fx.dialect();
    // The rules are read once on the main connection, before the threads start, and shared by
    // reference with the payer.
    const CompanyRules rules = CompanyRules::read(fx.main());
    OnOwnConnection voider(fx.main().connectionName(), [&](QSqlDatabase db) {
        const OperationOutcome o =
            OperationsService({db, dialect}, manager()).voidOperation(loaded, QStringLiteral("x"));
        return o.stored ? QStringLiteral("stored") : o.message;
    });
    OnOwnConnection payer(fx.main().connectionName(), [&](QSqlDatabase db) {
        // The payer spends the full 100 from the card as it was shown before either thread ran, so
        // it and the void compete for the same money.
        const TillResult r =
            TillService({db, dialect}, rules, cashier(), kMexico).pay({card, QStringLiteral("100"), {}});
        return r.isStored() ? QStringLiteral("stored") : r.message.text;
    });
    voider.start();
    payer.start();
    QVERIFY(voider.wait(30000) && payer.wait(30000));
    // Exactly one of them gets the money; the other is refused and stores nothing.
    QCOMPARE(QStringList({voider.result, payer.result}).count(QStringLiteral("stored")), 1);
    const CardBalances after = balancesOf(fx.main(), QStringLiteral("1001"));
    // Whichever wins, the wallet ends at zero: either the void took the 100 back or the payment
    // spent it.
    QCOMPARE(after.wallet, Money());
    QVERIFY(!after.points.isNegative());
    // Two rows: the load plus the single operation that won.
    QCOMPARE(transCount(fx.main()), 2);
}

void tst_operations::adjustmentRules_data()
{
    QTest::addColumn<QString>("role");
    // Wallet and points deltas are in cents; the card starts with a wallet of 50.00 and 10.00
    // points.
    QTest::addColumn<qint64>("wallet");
    QTest::addColumn<qint64>("points");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("message"); // empty: stored
    QTest::newRow("add both") << "Manager" << qint64(1234) << qint64(500) << "Promoción"
                              << "";
    // A take of exactly 50.00 leaves zero and is stored; one cent more, in the next row, would go
    // negative and is refused.
    QTest::newRow("take to zero") << "Admin" << qint64(-5000) << qint64(0) << "Devolución"
                                  << "";
    QTest::newRow("below zero") << "Admin" << qint64(-5001) << qint64(0) << "Devolución"
                                << "negativos";
    QTest::newRow("no reason") << "Admin" << qint64(100) << qint64(0) << " "
                               << "Escriba el motivo";
    // Both deltas zero is refused as an adjustment of nothing.
    QTest::newRow("nothing") << "Admin" << qint64(0) << qint64(0) << "x"
                             << "distinta de 0";
    QTest::newRow("cashier") << "Cashier" << qint64(100) << qint64(0) << "x"
                             << "Solo un Administrador";
}

// An empty message column means the adjustment must be stored; otherwise its text must appear in
// the refusal.
void tst_operations::adjustmentRules()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QString, role);
    QFETCH(qint64, wallet);
    QFETCH(qint64, points);
    QFETCH(QString, reason);
    QFETCH(QString, message);
    // The card is added without transactions, so a refused adjustment must leave the row count at
    // zero.
    addCard(fx.main(), fx.dialect(), {.points = cents(1000), .wallet = cents(5000)});
    CurrentUserInfo user = manager();
    user.Role = role;
    const OperationOutcome o = OperationsService({fx.main(), fx.dialect()}, user)
                                   .adjust(QStringLiteral("1001"), cents(wallet), cents(points), reason);
    const CardBalances after = balancesOf(fx.main(), QStringLiteral("1001"));
    if (!message.isEmpty()) {
        QVERIFY(!o.stored);
        QVERIFY2(o.message.contains(message), qPrintable(o.message));
        QCOMPARE(after.wallet, cents(5000));
        QCOMPARE(transCount(fx.main()), 0);
        return;
    }
    QVERIFY2(o.stored, qPrintable(o.message));
    // For "add both": wallet 50.00 + 12.34 = 62.34 and points 10.00 + 5.00 = 15.00.
    QCOMPARE(after.wallet, cents(5000 + wallet));
    QCOMPARE(after.points, cents(1000 + points));
    const QVariantMap row = transRow(fx.main(), o.TransID);
    QCOMPARE(row.value(QStringLiteral("transkind")).toInt(), int(TransKind::Adjustment));
    QCOMPARE(row.value(QStringLiteral("reason")).toString(), reason);
    // The row's amount is the wallet delta alone, not the points delta.
    QCOMPARE(Money::fromVariant(row.value(QStringLiteral("amount"))), cents(wallet));
}

void tst_operations::replacementMovesBothBalances()
{
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {.points = cents(12345), .wallet = cents(6789)});
    CurrentUserInfo clerk = manager();
    // A manager copy with the cashier's role must be refused before anything moves.
    clerk.Role = QStringLiteral("Cashier");
    QVERIFY(OperationsService({fx.main(), fx.dialect()}, clerk)
                .replaceCard(QStringLiteral("1001"), QStringLiteral("2002"), QStringLiteral("Robada"))
                .message.startsWith(QStringLiteral("Solo un Administrador")));
    const OperationOutcome o =
        OperationsService({fx.main(), fx.dialect()}, manager())
            .replaceCard(QStringLiteral("1001"), QStringLiteral("2002"), QStringLiteral("Robada"));
    QVERIFY2(o.stored, qPrintable(o.message));
    // The old card is emptied, and the new card 2002 receives its wallet of 67.89 and its 123.45
    // points.
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("1001")).wallet, Money());
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("1001")).points, Money());
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("2002")).wallet, cents(6789));
    QCOMPARE(balancesOf(fx.main(), QStringLiteral("2002")).points, cents(12345));
    // linkedTransID is the outgoing row on the old card and TransID the incoming row on the new
    // one; each row links to the other.
    const QVariantMap out = transRow(fx.main(), o.linkedTransID);
    const QVariantMap in = transRow(fx.main(), o.TransID);
    QCOMPARE(out.value(QStringLiteral("linkedtransid")).toLongLong(), o.TransID);
    QCOMPARE(in.value(QStringLiteral("linkedtransid")).toLongLong(), o.linkedTransID);
    QCOMPARE(Money::fromVariant(out.value(QStringLiteral("amount"))), cents(-6789));
    QCOMPARE(Money::fromVariant(in.value(QStringLiteral("point"))), cents(12345));
    // The holder's data follows the card to its new number.
    QCOMPARE(shown(fx, QStringLiteral("2002")).FirstName, QStringLiteral("Lupita"));
    // Both tills refuse the old card.
    const CompanyRules rules = CompanyRules::read(fx.main());
    for (TillKind kind : {TillKind::Points, TillKind::Wallet})
        QVERIFY(!CardLookup(fx.main(), rules, kind).findCard(QStringLiteral("1001"), {}).shown());
    // A second replacement of the lost card, or onto a taken number, stores nothing.
    const qint64 rows = transCount(fx.main());
    OperationsService service({fx.main(), fx.dialect()}, manager());
    QVERIFY(!service.replaceCard(QStringLiteral("1001"), QStringLiteral("3003"), QStringLiteral("x")).stored);
    // Replacing onto 1001 is refused because that number still exists, though now marked lost.
    QVERIFY(service.replaceCard(QStringLiteral("2002"), QStringLiteral("1001"), QStringLiteral("x"))
                .message.contains(QStringLiteral("Ya existe")));
    QCOMPARE(transCount(fx.main()), rows);
}

namespace {

// A user saved by the users screen's service with its limits as typed
// there; the user as the log-in fills it.
CurrentUserInfo userWithLimits(EngineFixture& fx, const QString& login, const QString& role,
                               const QString& maxValue, const QString& maxPoints)
{
    // Every field the users screen requires is filled, so only the limits under test can decide
    // the outcome.
    UserEntry entry;
    entry.row.OperatorNum = login;
    entry.row.FirstName = login;
    entry.row.LastName = QStringLiteral("Prueba");
    entry.row.POSNum = QStringLiteral("1");
    entry.row.Type = role;
    entry.row.RetailerNum = QStringLiteral("Centro");
    entry.password = QStringLiteral("caja");
    entry.maxValue = maxValue;
    entry.maxPoint = maxPoints;
    const SaveOutcome saved =
        UserService({fx.main(), fx.dialect()}, kMexico).save(entry, UserService::Mode::Add);
    if (!saved.saved())
        qFatal("user not saved: %s", qPrintable(saved.message));
    // Logging in with the saved password yields the user with the id the save gave it, which
    // CashierLimits later reads by.
    return *LoginService(DataAccess::of(fx.database())).authenticate(login, entry.password);
}

// The till of `user` with the limits of the user's row, as a till screen builds it.
TillService tillOf(EngineFixture& fx, const CurrentUserInfo& user)
{
    // The till is built with the company rules first, then given the limits read from the user's
    // row by UserId.
    TillService service = till(fx, user);
    service.setLimits(CashierLimits::of(fx.main(), user.UserId));
    return service;
}

} // namespace

void tst_operations::cashierLimits_data()
{
    // Limits are typed as text; "500" and "500.00" must mean the same limit.
    QTest::addColumn<QString>("maxValue"); // as typed on the users screen
    QTest::addColumn<QString>("maxPoints");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("typed");   // the amount, the purchase or the points
    QTest::addColumn<QString>("refusal"); // empty: stored without an approver
    const QString value = QStringLiteral("La cantidad pasa del límite");
    const QString points = QStringLiteral("Los puntos de la operación pasan del límite");
    // The till gives 10 % points.
    QTest::newRow("load at MaxValor") << "500"
                                      << ""
                                      << "load"
                                      << "500"
                                      << "";
    QTest::newRow("load above MaxValor") << "500"
                                         << ""
                                         << "load"
                                         << "600" << value;
    QTest::newRow("load a cent above") << "500.00"
                                       << ""
                                       << "load"
                                       << "500.01" << value;
    QTest::newRow("pay above MaxValor") << "500"
                                        << ""
                                        << "pay"
                                        << "500.01" << value;
    // A load of 100 earns 10.00 points at 10 %: above a limit of 5, and exactly at a limit of 10
    // in the next row.
    QTest::newRow("load's points above MaxPuntos") << ""
                                                   << "5"
                                                   << "load"
                                                   << "100" << points;
    QTest::newRow("load's points at MaxPuntos") << ""
                                                << "10"
                                                << "load"
                                                << "100"
                                                << "";
    // For award the typed value is a purchase: 1000 earns 100.00 points, at the limit, while 2500
    // earns 250.00 and is over it.
    QTest::newRow("award at MaxPuntos") << ""
                                        << "100"
                                        << "award"
                                        << "1000"
                                        << "";
    QTest::newRow("award above MaxPuntos") << ""
                                           << "100"
                                           << "award"
                                           << "2500" << points;
    // A redeem of 100.01 points is judged against the points limit of 100, even with a value limit
    // set.
    QTest::newRow("redeem above MaxPuntos") << "500"
                                            << "100"
                                            << "redeem"
                                            << "100.01" << points;
    // A value limit of "0" and an empty points limit both leave the cashier without limits, so a
    // load of 99999 is stored.
    QTest::newRow("no limits") << "0"
                               << ""
                               << "load"
                               << "99999"
                               << "";
}

void tst_operations::cashierLimits()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(QString, maxValue);
    QFETCH(QString, maxPoints);
    QFETCH(QString, operation);
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    // The card holds 1000.00 in wallet and points, so a pay or redeem is never refused for lack of
    // funds, only for limits.
    addCard(fx.main(), fx.dialect(), {.points = cents(100000), .wallet = cents(100000)});
    const CurrentUserInfo ana =
        userWithLimits(fx, QStringLiteral("ana"), QStringLiteral("Cajero"), maxValue, maxPoints);
    const TillService service = tillOf(fx, ana);
    // Large amounts are confirmed by the cashier: only the cashier's limits are judged here.
    const TillResult result = [&] {
        if (operation == u"load" || operation == u"pay") {
            const WalletInput input{shown(fx, QStringLiteral("1001")), typed, {}, {}, true};
            return operation == u"load" ? service.load(input) : service.pay(input);
        }
        const CardInfo card = shown(fx, QStringLiteral("1001"), TillKind::Points);
        return operation == u"award" ? service.award({card, typed, {}, {}, {}, {}, true})
                                     : service.redeem({card, QStringLiteral("0"), typed, {}, {}, {}, true});
    }();
    // A limit refusal is an outcome that asks for approval, not a plain refusal: stored and
    // needsApproval are always opposite here.
    QCOMPARE(result.isStored(), refusal.isEmpty());
    QCOMPARE(result.needsApproval, !refusal.isEmpty());
    if (!refusal.isEmpty())
        QVERIFY2(result.message.text.startsWith(refusal), qPrintable(result.message.text));
    // A stored operation adds exactly one row and a refusal adds none.
    QCOMPARE(transCount(fx.main()), refusal.isEmpty() ? 1 : 0);
}

void tst_operations::approvalComesFromAnotherUser()
{
    KAVURO_ENGINE_FIXTURE(fx);
    addCard(fx.main(), fx.dialect(), {});
    // The built-in admin user, id 1, gets a known password so it can approve below.
    runSql(fx.main(), QStringLiteral("UPDATE Operator SET Password = :p WHERE ID = 1"),
           {{QStringLiteral("p"), password::hash(QStringLiteral("secreto"))}});
    // A manager at the till, with a limit of his own.
    const CurrentUserInfo gerardo =
        userWithLimits(fx, QStringLiteral("gerardo"), QStringLiteral("Gerente"), QStringLiteral("100"), {});
    const TillService service = tillOf(fx, gerardo);
    const CardInfo card = shown(fx, QStringLiteral("1001"));
    // 250 is above gerardo's value limit of 100, so without an approver the load only asks for
    // approval.
    QVERIFY(service.load({card, QStringLiteral("250"), {}}).needsApproval);

    QVERIFY(!verifyApprover(fx.main(), QStringLiteral("admin"), QStringLiteral("mal")));
    // His own password makes him an approver, but not of his own operation.
    const auto himself = verifyApprover(fx.main(), QStringLiteral("gerardo"), QStringLiteral("caja"));
    QVERIFY(himself);
    // Valid credentials are not enough: the approver is the operator himself, so the load is
    // refused outright and no longer asks for approval.
    const TillResult own = service.load({card, QStringLiteral("250"), {}}, himself);
    QVERIFY(own.isRefused());
    QVERIFY(!own.needsApproval);
    QCOMPARE(own.message.text, ownApprovalRefused());
    QCOMPARE(transCount(fx.main()), 0);

    const auto admin = verifyApprover(fx.main(), QStringLiteral("admin"), QStringLiteral("secreto"));
    QVERIFY(admin);
    // With the admin as approver the same load is stored, recording gerardo as cashier and the
    // admin as approver.
    const TillResult approved = service.load({card, QStringLiteral("250"), {}}, admin);
    QVERIFY(approved.isStored());
    const QVariantMap row = transRow(fx.main(), approved.stored.TransID);
    QCOMPARE(row.value(QStringLiteral("cashierid")).toInt(), gerardo.UserId);
    QCOMPARE(row.value(QStringLiteral("approverid")).toInt(), 1);
    QCOMPARE(row.value(QStringLiteral("approver")).toString(), QStringLiteral("Administrador"));
    QVERIFY(service.load({card, QStringLiteral("100"), {}}).isStored()); // at the limit, alone
    // The load at the limit is the next row id, and it carries no approver.
    QVERIFY(transRow(fx.main(), approved.stored.TransID + 1).value(QStringLiteral("approver")).isNull());
}

// Every text a report prints, in page order.
QStringList reportTexts(reports::Report& report)
{
    QStringList texts;
    // A report that fails to run yields an empty list, so the later order checks fail and print
    // what was found.
    if (!report.run())
        return texts;
    for (int i = 0; i < report.pageCount(); ++i)
        for (const reports::PageItem& item : report.page(i)->items)
            texts << item.text;
    return texts;
}

void tst_operations::reportsMarkTheRows()
{
    KAVURO_ENGINE_FIXTURE(fx);
    // Wallet path: 10.00, load 100 to 110.00, void back to 10.00, adjustment of 5.00 to 15.00.
    addCard(fx.main(), fx.dialect(), {.wallet = cents(1000)});
    const qint64 loaded = load(fx, QStringLiteral("1001"), QStringLiteral("100"));
    const OperationsService service({fx.main(), fx.dialect()}, manager());
    QVERIFY(service.voidOperation(loaded, QStringLiteral("Cobro doble")).stored);
    QVERIFY(service.adjust(QStringLiteral("1001"), cents(500), {}, QStringLiteral("Cortesía")).stored);
    const QDate today = QDate::currentDate();
    reports::ReportRepository repo(fx.main(), fx.dialect());
    reports::ReportHeading heading;
    heading.period = reports::ReportPeriod::of(today, today);
    heading.locale = kMexico;

    // The statement: each row with its mark, in order.
    reports::Report statement(reports::ReportLayouts::rptTarjetas(heading));
    statement.setDataSource(repo.cardHolderStatement(QStringLiteral("1001"), today, today));
    // inOrder fills this with what it could not find; it is reused by each check below.
    QString missing;
    const QStringList statementTexts = reportTexts(statement);
    // The load keeps its $100.00 but is marked Anulada; the void follows as -$100.00, then the
    // adjustment, then the closing balance of $15.00.
    QVERIFY2(inOrder(statementTexts,
                     {QStringLiteral("Estado"), QStringLiteral("$100.00"), QStringLiteral("Anulada"),
                      QStringLiteral("-$100.00"), QStringLiteral("Anulación"), QStringLiteral("$5.00"),
                      QStringLiteral("Ajuste"), QStringLiteral("$15.00")},
                     &missing),
             qPrintable(missing + u'\n' + statementTexts.join(u'|')));

    // The cashier report: the load and the manager's void of it both count, and
    // cancel out; the manager's own adjustment is on his report, not hers.
    reports::Report cashiers(reports::ReportLayouts::rptCajeros(heading));
    // The cashier's report is selected by her id, as text.
    cashiers.setDataSource(repo.cashierMovements(QString::number(cashier().UserId), today, today));
    const QStringList cashierTexts = reportTexts(cashiers);
    // The void is listed on the cashier's report with its reason and the manager as approver; the
    // totals show 100.00 twice and 10.00 points twice, one value each for the load and its void.
    QVERIFY2(inOrder(cashierTexts,
                     {QStringLiteral("Anulada"), QStringLiteral("Anulación"),
                      QStringLiteral("Motivo: Cobro doble    Autorizó: Gerardo Ruiz"),
                      QStringLiteral("Totales"), QStringLiteral("$100.00"), QStringLiteral("$100.00"),
                      QStringLiteral("10.00"), QStringLiteral("10.00")},
                     &missing),
             qPrintable(missing + u'\n' + cashierTexts.join(u'|')));
    QVERIFY2(!cashierTexts.contains(QStringLiteral("Ajuste")), qPrintable(cashierTexts.join(u'|')));
    reports::Report managers(reports::ReportLayouts::rptCajeros(heading));
    // The manager's own report shows his adjustment but never the void he made of her load.
    managers.setDataSource(repo.cashierMovements(QString::number(manager().UserId), today, today));
    const QStringList managerTexts = reportTexts(managers);
    QVERIFY2(inOrder(managerTexts,
                     {QStringLiteral("Ajuste"), QStringLiteral("Totales"), QStringLiteral("$5.00")},
                     &missing),
             qPrintable(missing + u'\n' + managerTexts.join(u'|')));
    QVERIFY2(!managerTexts.contains(QStringLiteral("Anulación")), qPrintable(managerTexts.join(u'|')));

    // The balance report marks a replaced card.
    QVERIFY(
        service.replaceCard(QStringLiteral("1001"), QStringLiteral("2002"), QStringLiteral("Robada")).stored);
    reports::Report balances(reports::ReportLayouts::rptNoUsado(heading));
    balances.setDataSource(repo.balancesAndPoints());
    const QStringList balanceTexts = reportTexts(balances);
    // After replacement the balance report lists the old card with "(Perdida)" after the holder's
    // name and the new card with the plain name.
    QVERIFY2(balanceTexts.contains(QStringLiteral("Lupita Ramírez (Perdida)")),
             qPrintable(balanceTexts.join(u'|')));
    QVERIFY2(balanceTexts.contains(QStringLiteral("Lupita Ramírez")), qPrintable(balanceTexts.join(u'|')));
}

void tst_operations::voidReceiptLines()
{
    KAVURO_ENGINE_FIXTURE(fx);
    // Wallet 5.00, load 12.50 to 17.50, and the void back to 5.00; the load earned 1.25 points, 10
    // % of 12.50.
    addCard(fx.main(), fx.dialect(), {.wallet = cents(500)});
    const qint64 loaded = load(fx, QStringLiteral("1001"), QStringLiteral("12.50"));
    const OperationOutcome o = OperationsService({fx.main(), fx.dialect()}, manager())
                                   .voidOperation(loaded, QStringLiteral("Duplicada"));
    QVERIFY(o.stored);
    // The receipt is built from the void as read back from the database, with the Mexican locale.
    const QStringList lines = kavuro::voidReceiptLines(VoidTicket::read(fx.main(), o.TransID), kMexico);
    QCOMPARE(lines.at(1), QStringLiteral("*** ANULACION ***"));
    QCOMPARE(lines.at(2), QStringLiteral("Folio: %1").arg(o.TransID));
    QCOMPARE(lines.at(3), QStringLiteral("Anula la operacion: %1").arg(loaded));
    QCOMPARE(lines.at(5), QStringLiteral("Tarjeta: 1001"));
    QCOMPARE(lines.at(6), QStringLiteral("Cliente: Lupita Ramírez"));
    QCOMPARE(lines.at(7), QStringLiteral("Monedero: -12.50"));
    QCOMPARE(lines.at(8), QStringLiteral("Puntos: -1.25"));
    QCOMPARE(lines.at(9), QStringLiteral("Motivo: Duplicada"));
    QCOMPARE(lines.at(11), QStringLiteral("Saldo Monedero: 5.00"));
}

// The test class is declared in this source file, so its moc output is included here for Q_OBJECT
// to link.
QTEST_MAIN(tst_operations)
#include "tst_services.moc"
