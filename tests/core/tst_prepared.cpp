#include "Errors.h"
#include "Money.h"
#include "Sql.h"
#include "TestDatabases.h"

#include <QSqlDriver>
#include <QTest>
#include <functional>
#include <optional>

using namespace kavuro;

// Statements run through runPrepared (on the engine's own client library)
// answer as the Qt driver does: the same values, the same errors, and they
// survive a connection that closes or drops.
class tst_prepared : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { test::addEngineRows(); }
    void valuesAsTheDriverGives_data();
    void valuesAsTheDriverGives();
    void failuresKeepTheirKind();
    void lockedRowOrFileIsReportedAndPasses();
    void droppedConnectionThrowsThenRecovers();
    void transactionHoldsItsFirstStatement_data();
    void transactionHoldsItsFirstStatement();
};

namespace {

const QString kSelectCard = QStringLiteral(
    "SELECT CardSerial, FirstName, SumAmount, LoyaltyPoint, AvailableAmount, LastVisited, ExpDate, Active, "
    "Boletin, ID FROM Card WHERE CardSerial = :serial");

void addCard(const QSqlDatabase& db, const QString& serial)
{
    runSql(
        db,
        QStringLiteral("INSERT INTO Card (CardSerial, FirstName, LastName, LastVisited) VALUES (:s, 'Ana', "
                       "'Ruiz', '2026-03-04 05:06:07')"),
        {{QStringLiteral("s"), serial}});
}

// The failure of a statement as an AppError (number and description).
std::optional<AppError> failureOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const AppError& e) {
        return e;
    }
    return std::nullopt;
}

// The server ends the connection's session, as when it restarts.
void endServerSession(const QSqlDatabase& db)
{
    const qint64 pid = scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    const QString name = QStringLiteral("admin");
    {
        QSqlDatabase admin = QSqlDatabase::cloneDatabase(db, name);
        QVERIFY(admin.open());
        runSql(admin, QStringLiteral("SELECT pg_terminate_backend(:pid)"), {{QStringLiteral("pid"), pid}});
        // The end is sent to the session before its process goes: once it is
        // gone, the end is waiting on the session's socket.
        QTRY_VERIFY_WITH_TIMEOUT(scalar(admin, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = :pid"),
                                        {{QStringLiteral("pid"), pid}})
                                         .toInt() == 0,
                                 5000);
        admin.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

void tst_prepared::valuesAsTheDriverGives_data()
{
    QTest::addColumn<qint64>("sum");
    QTest::addColumn<qint64>("points");
    QTest::addColumn<qint64>("wallet");
    QTest::newRow("column limits") << qint64(Money::kMaxHundredths) << qint64(-Money::kMaxHundredths)
                                   << qint64(1);
    QTest::newRow("cents") << qint64(1999) << qint64(-1) << qint64(10);
}

void tst_prepared::valuesAsTheDriverGives()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QFETCH(qint64, sum);
    QFETCH(qint64, points);
    QFETCH(qint64, wallet);
    const QSqlDatabase db = fx.main();
    addCard(db, QStringLiteral("7-1"));
    const SqlDialect& d = fx.dialect();
    QSqlQuery& updated = runPrepared(
        db,
        QStringLiteral("UPDATE Card SET SumAmount = %1, LoyaltyPoint = %2, AvailableAmount = %3 WHERE "
                       "CardSerial = :serial RETURNING SumAmount, LoyaltyPoint, AvailableAmount")
            .arg(d.addMoney(QStringLiteral("SumAmount"), QStringLiteral(":sum")),
                 d.addMoney(QStringLiteral("LoyaltyPoint"), QStringLiteral(":points")),
                 d.addMoney(QStringLiteral("AvailableAmount"), QStringLiteral(":wallet"))),
        {{QStringLiteral("serial"), QStringLiteral("7-1")},
         {QStringLiteral("sum"), d.moneyValue(Money::fromHundredths(sum))},
         {QStringLiteral("points"), d.moneyValue(Money::fromHundredths(points))},
         {QStringLiteral("wallet"), d.moneyValue(Money::fromHundredths(wallet))}});
    QVERIFY(updated.next());
    QCOMPARE(Money::fromVariant(updated.value(0)).hundredths(), sum);
    QCOMPARE(Money::fromVariant(updated.value(1)).hundredths(), points);
    QCOMPARE(Money::fromVariant(updated.value(2)).hundredths(), wallet);
    QVERIFY(!updated.next());
    updated.finish();

    // Every column, nulls included, as the driver reads it: same type, same value.
    QSqlQuery plain = runSql(db, kSelectCard, {{QStringLiteral("serial"), QStringLiteral("7-1")}});
    QVERIFY(plain.next());
    QSqlQuery& prepared = runPrepared(db, kSelectCard, {{QStringLiteral("serial"), QStringLiteral("7-1")}});
    QVERIFY(prepared.next());
    for (int i = 0; i < 10; ++i) {
        QCOMPARE(prepared.value(i).metaType(), plain.value(i).metaType());
        QCOMPARE(prepared.value(i).isNull(), plain.value(i).isNull());
        QCOMPARE(prepared.value(i), plain.value(i));
    }
    QVERIFY(!prepared.next());
    prepared.finish();

    // No row is no row, and a second run binds afresh.
    QVERIFY(!runPrepared(db, kSelectCard, {{QStringLiteral("serial"), QStringLiteral("none")}}).next());
    QVERIFY(runPrepared(db, kSelectCard, {{QStringLiteral("serial"), QStringLiteral("7-1")}}).next());

    // A value made for the call is kept while the rows are read, and a name
    // given twice counts with its last value.
    QSqlQuery& again = runPrepared(db, kSelectCard,
                                   {{QStringLiteral("serial"), QStringLiteral("none")},
                                    {QStringLiteral("serial"), QString::number(7) + QStringLiteral("-1")}});
    QVERIFY(again.next());
    QVERIFY(!again.next());
}

void tst_prepared::failuresKeepTheirKind()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const QSqlDatabase db = fx.main();
    addCard(db, QStringLiteral("7-2"));
    const QString insert = QStringLiteral("INSERT INTO Card (CardSerial) VALUES (:serial) RETURNING ID");
    const QVariantMap twice{{QStringLiteral("serial"), QStringLiteral("7-2")}};
    const auto driver = failureOf([&] { runSql(db, insert, twice); });
    const auto prepared = failureOf([&] { insertReturningKey(db, insert, twice); });
    QVERIFY(driver && prepared);
    QCOMPARE(prepared->number(), driver->number());
    QCOMPARE(prepared->description(), driver->description());
    QCOMPARE(prepared->number(), fx.dialect().engine() == Engine::Sqlite ? 2067 : 23505);

    // A missing value or text no column can hold is refused before the engine sees it.
    QVERIFY(failureOf([&] { runPrepared(db, kSelectCard, {}); }));
    const auto unstorable = failureOf([&] {
        runPrepared(db, kSelectCard, {{QStringLiteral("serial"), QString(QChar(0))}});
    });
    QVERIFY(unstorable);
    QCOMPARE(unstorable->number(), kUnstorableTextError);

    // The connection goes on: the next insert is stored.
    QVERIFY(insertReturningKey(db, insert, {{QStringLiteral("serial"), QStringLiteral("7-3")}}) > 0);
}

void tst_prepared::lockedRowOrFileIsReportedAndPasses()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const QSqlDatabase db = fx.main();
    const bool sqlite = fx.dialect().engine() == Engine::Sqlite;
    addCard(db, QStringLiteral("7-4"));
    const QString name = QStringLiteral("holder");
    {
        // Another connection holds the write lock (SQLite) or the card's row (server).
        QSqlDatabase holder = QSqlDatabase::cloneDatabase(db, name);
        QVERIFY(holder.open());
        runSql(holder, sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
        if (!sqlite)
            runSql(holder, QStringLiteral("SELECT ID FROM Card WHERE CardSerial = '7-4' FOR UPDATE"));
        if (sqlite) {
            runSql(db, QStringLiteral("PRAGMA busy_timeout = 50"));
        } else {
            // The connection waits for a row lock only so long on its own.
            QCOMPARE(scalar(db, QStringLiteral("SHOW lock_timeout")).toString(), QStringLiteral("5s"));
            runSql(db, QStringLiteral("SET lock_timeout = 50"));
        }

        const auto locked = failureOf([&] {
            TransactionGuard transaction(db, fx.dialect());
            runPrepared(
                db, QStringLiteral("UPDATE Card SET Active = 1 WHERE CardSerial = :serial RETURNING Active"),
                {{QStringLiteral("serial"), QStringLiteral("7-4")}})
                .finish();
            transaction.commit();
        });
        QVERIFY(locked);
        QVERIFY(locked->description().contains(QStringLiteral("bloqueada")));
        if (sqlite)
            QCOMPARE(locked->number(), 5);
        runSql(holder, QStringLiteral("ROLLBACK"));
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);

    // Once the lock is gone the same statements pass on the same connection.
    TransactionGuard transaction(db, fx.dialect());
    QSqlQuery& active = runPrepared(
        db, QStringLiteral("UPDATE Card SET Active = 1 WHERE CardSerial = :serial RETURNING Active"),
        {{QStringLiteral("serial"), QStringLiteral("7-4")}});
    QVERIFY(active.next());
    QCOMPARE(active.value(0).toInt(), 1);
    active.finish();
    transaction.commit();
}

void tst_prepared::droppedConnectionThrowsThenRecovers()
{
    KAVURO_ENGINE_FIXTURE(fx);
    QSqlDatabase db = fx.main();
    addCard(db, QStringLiteral("7-5"));
    const QVariantMap card{{QStringLiteral("serial"), QStringLiteral("7-5")}};
    QSqlQuery& before = runPrepared(db, kSelectCard, card);
    QVERIFY(before.next());
    before.finish();

    if (fx.dialect().engine() == Engine::Postgres) {
        endServerSession(db); // under the till
        // The statement that met the lost session fails; the connection is
        // opened again for the next one, which prepares anew on the new session.
        QVERIFY(failureOf([&] { runPrepared(db, kSelectCard, card); }));
        QSqlQuery& again = runPrepared(db, kSelectCard, card);
        QVERIFY(again.next());
        again.finish();
    } else {
        db.close();
        QVERIFY(failureOf([&] { runPrepared(db, kSelectCard, card); }));
    }
    db.close();
    QVERIFY(db.open());
    // A new session: the statement is prepared on it again.
    QSqlQuery& after = runPrepared(db, kSelectCard, card);
    QVERIFY(after.next());
    QCOMPARE(after.value(0).toString(), QStringLiteral("7-5"));
    after.finish();
}

void tst_prepared::transactionHoldsItsFirstStatement_data()
{
    QTest::addColumn<bool>("prepared");
    QTest::newRow("prepared statements") << true;
    QTest::newRow("driver statements") << false;
}

// The transaction begins with its first statement, whichever path that
// statement takes, and a transaction that fails or stays empty leaves the
// connection ready for the next one.
void tst_prepared::transactionHoldsItsFirstStatement()
{
    QFETCH(bool, prepared);
    KAVURO_ENGINE_FIXTURE(fx);
    QSqlDatabase db = fx.main();
    const bool sqlite = fx.dialect().engine() == Engine::Sqlite;
    const QString insert = QStringLiteral("INSERT INTO Card (CardSerial) VALUES (:serial) RETURNING ID");
    const auto store = [&](const QString& serial) {
        const QVariantMap values{{QStringLiteral("serial"), serial}};
        if (prepared)
            insertReturningKey(db, insert, values);
        else
            runSql(db, insert, values);
    };
    const auto stored = [&](const QString& serial) {
        return scalar(db, QStringLiteral("SELECT COUNT(*) FROM Card WHERE CardSerial = :serial"),
                      {{QStringLiteral("serial"), serial}})
            .toInt();
    };

    {
        TransactionGuard rolledBack(db, fx.dialect());
        store(QStringLiteral("8-1"));
    }
    QCOMPARE(stored(QStringLiteral("8-1")), 0);
    {
        TransactionGuard transaction(db, fx.dialect());
        store(QStringLiteral("8-2"));
        store(QStringLiteral("8-3"));
        transaction.commit();
    }
    QCOMPARE(stored(QStringLiteral("8-2")) + stored(QStringLiteral("8-3")), 2);

    const auto twice = failureOf([&] {
        TransactionGuard transaction(db, fx.dialect());
        store(QStringLiteral("8-2"));
        transaction.commit();
    });
    QVERIFY(twice);
    QCOMPARE(twice->number(), sqlite ? 2067 : 23505);
    {
        TransactionGuard empty(db, fx.dialect());
        empty.commit();
    }
    { TransactionGuard emptyRolledBack(db, fx.dialect()); }

    // A session the server ended while the till was idle is opened again
    // before the next transaction, which then stores once.
    if (!sqlite)
        endServerSession(db);
    {
        TransactionGuard transaction(db, fx.dialect());
        store(QStringLiteral("8-4"));
        transaction.commit();
    }
    QCOMPARE(stored(QStringLiteral("8-4")), 1);
}

QTEST_GUILESS_MAIN(tst_prepared)
#include "tst_prepared.moc"
