/*
 * Runs each check once per engine row from test::addEngineRows, through KAVURO_ENGINE_FIXTURE. The
 * checks cover the seed rows, the default transaction date, the joined and split views, exact
 * money arithmetic, TransactionGuard rollback and the schema-version check. Values are bound
 * through the dialect (moneyValue, addMoney, dateTimeValue), so the same SQL text works on SQLite
 * and on the server. Money is compared as Money or as its SQL string, so the engines' differing
 * number types do not matter.
 */
#include "FieldValues.h"
#include "Money.h"
#include "Sql.h"
#include "TestDatabases.h"

#include <QSqlRecord>
#include <QTest>

using namespace kavuro;

// The main database on both engines: seed rows, defaults, the two views and
// exact money through the dialect.
class tst_schema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows added here make QtTest repeat every test function once per engine.
    void initTestCase_data() { test::addEngineRows(); }
    void seedRows();
    void transactionDateDefaultsToNow();
    void viewsJoinAndSplitAmounts();
    void moneyStaysExact();
    void transactionGuardRollsBack();
    void foreignDatabaseIsRefused();
};

namespace {

// LastName is always Pérez, a non-ASCII value that the view check reads back.
void insertCard(const QSqlDatabase& db, const QString& serial, const QString& first)
{
    runSql(db, QStringLiteral("INSERT INTO Card (CardSerial, FirstName, LastName) VALUES (:s, :f, 'Pérez')"),
           {{QStringLiteral("s"), serial}, {QStringLiteral("f"), first}});
}

// Inserts one TransTab row with Amount and SumAmount both bound to amount, and returns the TransID
// the engine assigned.
qint64 insertTransaction(const QSqlDatabase& db, const SqlDialect& dialect, const QString& serial, Money points,
                         Money amount)
{
    // :a appears twice in the text, and both places take the same bound value.
    QSqlQuery q = runSql(db,
                         QStringLiteral("INSERT INTO TransTab (RetailerNum, CardSerial, CustomerNum, Point, SumAmount, "
                                        "Amount, PosReceiptNum, AuthorizationNum, Cashier, CashierID) VALUES "
                                        "('Centro', :s, 'CustomerNum', :p, :a, :a, '', '', 'Ana Ruiz', 1) "
                                        "RETURNING TransID"),
                         {{QStringLiteral("s"), serial},
                          {QStringLiteral("p"), dialect.moneyValue(points)},
                          {QStringLiteral("a"), dialect.moneyValue(amount)}});
    q.next();
    return q.value(0).toLongLong();
}

} // namespace

void tst_schema::seedRows()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const QSqlDatabase db = fx.main();
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM Company WHERE ID = 1")).toInt(), 1);
    QCOMPARE(FieldText(scalar(db, QStringLiteral("SELECT SettingValue FROM Setting WHERE SettingType = 'ETYPE'"))),
             QStringLiteral("1"));
    // Only the presence of the Backup setting is checked, not its value.
    QVERIFY(!FieldText(scalar(db, QStringLiteral("SELECT SettingValue FROM Setting WHERE SettingType = 'Backup'")))
                 .isEmpty());
    QSqlQuery admin = runSql(db, QStringLiteral("SELECT * FROM Operator WHERE ID = 1"));
    QVERIFY(admin.next());
    QCOMPARE(FieldText(admin.value(QStringLiteral("OperatorNum"))), QStringLiteral("admin"));
    QCOMPARE(FieldText(admin.value(QStringLiteral("Type"))), QStringLiteral("Admin"));
    QVERIFY(admin.value(QStringLiteral("Password")).isNull()); // chosen on the first start
    // Users created later must not collide with the administrator's key.
    runSql(db, QStringLiteral("INSERT INTO Operator (OperatorNum, Type) VALUES ('caja1', 'Cashier')"));
    // The seeded administrator holds ID 1, so the next key handed out is 2.
    QCOMPARE(scalar(db, QStringLiteral("SELECT ID FROM Operator WHERE OperatorNum = 'caja1'")).toInt(), 2);
    // A new card is accepted by the wallet screen: not blacklisted, zero balances.
    insertCard(db, QStringLiteral("1001"), QStringLiteral("Ana"));
    QSqlQuery card = runSql(db, QStringLiteral("SELECT * FROM Card WHERE CardSerial = '1001'"));
    QVERIFY(card.next());
    // Boletin false and AvailableAmount zero come from the column defaults, since the insert sets
    // only the serial and the names.
    QVERIFY(!card.value(QStringLiteral("Boletin")).toBool());
    QCOMPARE(Money::fromVariant(card.value(QStringLiteral("AvailableAmount"))), Money());
}

void tst_schema::transactionDateDefaultsToNow()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const QSqlDatabase db = fx.main();
    insertCard(db, QStringLiteral("1001"), QStringLiteral("Ana"));
    const qint64 id = insertTransaction(db, fx.dialect(), QStringLiteral("1001"), Money::fromHundredths(1000),
                                        Money::fromHundredths(20000));
    const QDate today = QDate::currentDate();
    // A period of today, from the start of the day to the start of the next one.
    QSqlQuery q = runSql(db, QStringLiteral("SELECT TransID, sDate FROM vTransTab WHERE sDate >= :d1 AND sDate < :d2"),
                         {{QStringLiteral("d1"), fx.dialect().dateTimeValue(today.startOfDay())},
                          {QStringLiteral("d2"), fx.dialect().dateTimeValue(today.addDays(1).startOfDay())}});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toLongLong(), id);
    // The engines hand sDate back differently, either as a date-time value or as text in
    // yyyy-MM-dd HH:mm:ss, which is then parsed.
    const QDateTime stored = q.value(1).toDateTime().isValid()
                                 ? q.value(1).toDateTime()
                                 : QDateTime::fromString(q.value(1).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Within two minutes of now in either direction; the raw value is printed on failure.
    QVERIFY2(qAbs(stored.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(q.value(1).toString()));
}

void tst_schema::viewsJoinAndSplitAmounts()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const QSqlDatabase db = fx.main();
    insertCard(db, QStringLiteral("1001"), QStringLiteral("Ana"));
    insertTransaction(db, fx.dialect(), QStringLiteral("1001"), Money::fromHundredths(500), Money::fromHundredths(10000));
    // The second transaction is negative in both points and amount, which the split view below
    // separates.
    insertTransaction(db, fx.dialect(), QStringLiteral("1001"), Money::fromHundredths(-5000), Money::fromHundredths(-3000));
    // A row of a card deleted since stays in the joined view, without a name.
    insertTransaction(db, fx.dialect(), QStringLiteral("9999"), Money(), Money());

    QSqlQuery joined = runSql(db, QStringLiteral("SELECT * FROM vTransTab ORDER BY TransID"));
    int rows = 0;
    while (joined.next()) {
        ++rows;
        // Rows come ordered by TransID, so the third is the one for card 9999, which has no Card
        // row.
        const bool deleted = rows == 3;
        QCOMPARE(FieldText(joined.value(QStringLiteral("FirstName"))),
                 deleted ? QString() : QStringLiteral("Ana"));
        QCOMPARE(FieldText(joined.value(QStringLiteral("LastName"))),
                 deleted ? QString() : QStringLiteral("Pérez"));
    }
    QCOMPARE(rows, 3);

    // vRTransXX splits each signed value into two non-negative columns: a positive value goes to
    // the first and a negative one to the second as its magnitude. For example, an Amount of −3000
    // hundredths shows as Amount 0.00 and Amount2 30.00.
    QSqlQuery split = runSql(db, QStringLiteral("SELECT Amount, Amount2, Point, Point2 FROM vRTransXX "
                                                "WHERE CardSerial = '1001' ORDER BY TransID"));
    QVERIFY(split.next());
    QCOMPARE(Money::fromVariant(split.value(0)).toSqlString(), QStringLiteral("100.00"));
    QCOMPARE(Money::fromVariant(split.value(1)).toSqlString(), QStringLiteral("0.00"));
    QCOMPARE(Money::fromVariant(split.value(2)).toSqlString(), QStringLiteral("5.00"));
    QCOMPARE(Money::fromVariant(split.value(3)).toSqlString(), QStringLiteral("0.00"));
    QVERIFY(split.next());
    QCOMPARE(Money::fromVariant(split.value(0)).toSqlString(), QStringLiteral("0.00"));
    QCOMPARE(Money::fromVariant(split.value(1)).toSqlString(), QStringLiteral("30.00"));
    QCOMPARE(Money::fromVariant(split.value(2)).toSqlString(), QStringLiteral("0.00"));
    QCOMPARE(Money::fromVariant(split.value(3)).toSqlString(), QStringLiteral("50.00"));
}

void tst_schema::moneyStaysExact()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const QSqlDatabase db = fx.main();
    insertCard(db, QStringLiteral("1001"), QStringLiteral("Ana"));
    // 0.1 + 0.2 a thousand times drifts in binary floating point; the balance must not.
    const QString add = QStringLiteral("UPDATE Card SET LoyaltyPoint = %1 WHERE CardSerial = '1001'")
                            .arg(fx.dialect().addMoney(QStringLiteral("LoyaltyPoint"), QStringLiteral(":delta")));
    // 500 rounds of 10 and 20 hundredths give 15000 hundredths, and the final −1 makes 14999,
    // shown as 149.99.
    for (int i = 0; i < 500; ++i) {
        runSql(db, add, {{QStringLiteral("delta"), fx.dialect().moneyValue(Money::fromHundredths(10))}});
        runSql(db, add, {{QStringLiteral("delta"), fx.dialect().moneyValue(Money::fromHundredths(20))}});
    }
    runSql(db, add, {{QStringLiteral("delta"), fx.dialect().moneyValue(Money::fromHundredths(-1))}});
    const QVariant stored = scalar(db, QStringLiteral("SELECT LoyaltyPoint FROM Card WHERE CardSerial = '1001'"));
    QCOMPARE(Money::fromVariant(stored).toSqlString(), QStringLiteral("149.99"));
}

void tst_schema::transactionGuardRollsBack()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const QSqlDatabase db = fx.main();
    // The failing SELECT throws before commit, and the guard rolls back the insert as the
    // exception leaves the block.
    try {
        TransactionGuard guard(db, fx.dialect());
        insertCard(db, QStringLiteral("2002"), QStringLiteral("Luis"));
        runSql(db, QStringLiteral("SELECT no_such_column FROM Card"));
        guard.commit();
        QFAIL("the failing statement did not raise");
    } catch (const AppError&) {
    }
    // A count of 0 shows the card was rolled back; the next block commits the same insert and
    // keeps it.
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM Card")).toInt(), 0);
    {
        TransactionGuard guard(db, fx.dialect());
        insertCard(db, QStringLiteral("2002"), QStringLiteral("Luis"));
        guard.commit();
    }
    QCOMPARE(scalar(db, QStringLiteral("SELECT COUNT(*) FROM Card")).toInt(), 1);
}

void tst_schema::foreignDatabaseIsRefused()
{
    KAVURO_ENGINE_FIXTURE(fx);
    const QSqlDatabase db = fx.main();
    // A freshly created database inspects as Current; setting SchemaVersion to 99 makes it Newer,
    // and ensureMain then throws instead of opening it.
    QCOMPARE(schema::inspect(db, fx.dialect()), schema::State::Current);
    runSql(db, QStringLiteral("UPDATE SchemaVersion SET Version = 99"));
    QCOMPARE(schema::inspect(db, fx.dialect()), schema::State::Newer);
    QVERIFY_THROWS_EXCEPTION(AppError, schema::ensureMain(db, fx.dialect(), {}));
}

QTEST_GUILESS_MAIN(tst_schema)
#include "tst_schema.moc"
