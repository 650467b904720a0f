// The core till write — insert a TransTab row, add to the card's balances,
// read the new key, commit — through Kavuro's data layer and, in the same run,
// through the raw sqlite3 C API and libpq with the same statements.
//
//   till_write_bench [operations]     (PostgreSQL: KAVURO_TEST_PG_* variables)

#include "BenchSupport.h"
#include "Sql.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdlib>
#include <libpq-fe.h>
#include <sqlite3.h>

using namespace kavuro;
using namespace kavuro::bench;

namespace {

// The insert takes branch, card, points, amount, receipt and cashier as named marks and fixes the
// customer number, authorization and cashier ID as literals. RETURNING TransID lets each side read
// the new key from the same statement instead of issuing a second query.
const char* const kInsert =
    "INSERT INTO TransTab (RetailerNum, CardSerial, CustomerNum, Point, SumAmount, Amount, PosReceiptNum, "
    "AuthorizationNum, Cashier, CashierID) VALUES (:branch, :card, 'CustomerNum', :points, :amount, NULL, "
    ":receipt, "
    "'', :cashier, 1) RETURNING TransID";

QString updateSql(const SqlDialect& dialect)
{
    // The two increments come from the dialect's addMoney and LastVisited from its
    // currentTimestamp, so one text suits each engine. Kavuro runs it as is, and the raw clients
    // run it after positional().
    return QStringLiteral(
               "UPDATE Card SET LoyaltyPoint = %1, SumAmount = %2, LastVisited = %3 WHERE CardSerial = :card")
        .arg(dialect.addMoney(QStringLiteral("LoyaltyPoint"), QStringLiteral(":points")),
             dialect.addMoney(QStringLiteral("SumAmount"), QStringLiteral(":amount")),
             dialect.currentTimestamp());
}

// Builds the Kavuro side of the comparison. Both statements are built once and captured by value,
// while the dialect is captured by reference and must outlive the returned Operation. Each call
// writes one transaction for card i.
Operation kavuroWrite(const QSqlDatabase& db, const SqlDialect& dialect)
{
    const QString insert = QLatin1String(kInsert), update = updateSql(dialect);
    return [db, &dialect, insert, update](int i) {
        // 1000 hundredths is 10.00 points and 20000 is 200.00, the same values the raw sides bind
        // as 10.0/200.0 or "10.00"/"200.00".
        const QVariant points = dialect.moneyValue(Money::fromHundredths(1000));
        const QVariant amount = dialect.moneyValue(Money::fromHundredths(20000));
        // The guard spans both statements so they land in one transaction, which is committed at
        // the end like the raw sides' COMMIT.
        TransactionGuard tx(db, dialect);
        insertReturningKey(db, insert,
                           {{QStringLiteral("branch"), QStringLiteral("Centro")},
                            {QStringLiteral("card"), cardSerial(i)},
                            {QStringLiteral("points"), points},
                            {QStringLiteral("amount"), amount},
                            {QStringLiteral("receipt"), QString::number(i)},
                            {QStringLiteral("cashier"), QStringLiteral("Ana Ruiz")}});
        QSqlQuery& updated = runPrepared(db, update,
                                         {{QStringLiteral("points"), points},
                                          {QStringLiteral("amount"), amount},
                                          {QStringLiteral("card"), cardSerial(i)}});
        // Tells the driver no more rows will be read, releasing the update's result before the
        // commit.
        updated.finish();
        tx.commit();
    };
}

// Holds one SQLite connection and both statements, prepared once here and reused by every write
// through reset.
struct RawSqlite
{
    sqlite3* db;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;

    explicit RawSqlite(const QString& path) : db(openRawSqlite(path))
    {
        sqlite3_prepare_v2(db, positional(QLatin1String(kInsert), false).c_str(), -1, &insert, nullptr);
        sqlite3_prepare_v2(db, positional(updateSql(SqlDialect::of(Engine::Sqlite)), false).c_str(), -1,
                           &update, nullptr);
    }
    ~RawSqlite()
    {
        sqlite3_finalize(insert);
        sqlite3_finalize(update);
        sqlite3_close(db);
    }
    void write(int i)
    {
        const std::string card = cardSerial(i).toStdString(), receipt = std::to_string(i);
        // BEGIN IMMEDIATE takes the write lock when the transaction opens rather than at its first
        // write.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        // Indices follow the order of the marks in kInsert. The string literals outlive the
        // statement, so SQLITE_STATIC is used for them, while card and receipt are locals, so
        // SQLITE_TRANSIENT makes SQLite copy them.
        sqlite3_bind_text(insert, 1, "Centro", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, card.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, 10.0);
        sqlite3_bind_double(insert, 4, 200.0);
        sqlite3_bind_text(insert, 5, receipt.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, "Ana Ruiz", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        // Reading through a volatile keeps the key read from being optimised away, so this side
        // pays for reading the key as insertReturningKey does.
        volatile sqlite3_int64 key = sqlite3_column_int64(insert, 0);
        (void)key;
        // Reset rewinds the statement so the next write can step it again with fresh bindings.
        sqlite3_reset(insert);
        sqlite3_bind_double(update, 1, 10.0);
        sqlite3_bind_double(update, 2, 200.0);
        sqlite3_bind_text(update, 3, card.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(update);
        sqlite3_reset(update);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
};

// Holds one libpq connection with both statements prepared on the server as "ins" and "upd"; every
// parameter is sent as text.
struct RawPostgres
{
    PGconn* conn;

    explicit RawPostgres(const QString& catalog) : conn(connectRawPostgres(catalog))
    {
        check(conn, PQprepare(conn, "ins", positional(QLatin1String(kInsert), true).c_str(), 0, nullptr));
        check(conn,
              PQprepare(conn, "upd", positional(updateSql(SqlDialect::of(Engine::Postgres)), true).c_str(),
                        0, nullptr));
    }
    ~RawPostgres() { PQfinish(conn); }
    void write(int i)
    {
        const std::string card = cardSerial(i).toStdString(), receipt = std::to_string(i);
        check(conn, PQexec(conn, "BEGIN"));
        const char* ins[] = {"Centro", card.c_str(), "10.00", "200.00", receipt.c_str(), "Ana Ruiz"};
        // Null lengths and formats send all six values as text, and the final 0 asks for text
        // results.
        PGresult* r = PQexecPrepared(conn, "ins", 6, ins, nullptr, nullptr, 0);
        volatile long long key = std::atoll(PQgetvalue(r, 0, 0));
        (void)key;
        check(conn, r);
        const char* upd[] = {"10.00", "200.00", card.c_str()};
        check(conn, PQexecPrepared(conn, "upd", 3, upd, nullptr, nullptr, 0));
        check(conn, PQexec(conn, "COMMIT"));
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // Takes at least 60 operations and defaults to 1200. A non-numeric argument makes atoi return
    // 0, which max raises to 60.
    const int operations = argc > 1 ? std::max(60, std::atoi(argv[1])) : 1200;
    // Runs the body once per engine. The where value is what the raw side opens: a file path for
    // SQLite and a catalog for PostgreSQL.
    onEachEngine([&](const char* engine, Database& db, const QString& where) {
        const Operation kavuro = kavuroWrite(db.MainConnection(), db.dialect());
        if (db.engine() == Engine::Sqlite) {
            RawSqlite raw(where);
            const Medians m = compare(
                engine, kavuro, [&](int i) { raw.write(i); }, operations);
            row(QStringLiteral("Till write, SQLite (us)"), m.kavuro, m.raw, "us", "x<=1.25");
        } else {
            RawPostgres raw(where);
            const Medians m = compare(
                engine, kavuro, [&](int i) { raw.write(i); }, operations);
            row(QStringLiteral("Till write, PostgreSQL (us)"), m.kavuro, m.raw, "us", "x<=1.25");
        }
    });
    return 0;
}
