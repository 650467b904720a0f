// The core till write — insert a TransTab row, add to the card's balances,
// read the new key, commit — through Kavuro's data layer and, in the same run,
// through the raw sqlite3 C API and libpq with the same statements.
//
//   till_write_bench [operations]     (PostgreSQL: KAVURO_TEST_PG_* variables)

#include "Database.h"
#include "Sql.h"
#include "TestDatabases.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kavuro;

namespace {

constexpr int kCards = 1000;
constexpr int kRounds = 6;

const char* const kInsert =
    "INSERT INTO TransTab (RetailerNum, CardSerial, CustomerNum, Point, SumAmount, Amount, PosReceiptNum, "
    "AuthorizationNum, Cashier, CashierID) VALUES (:branch, :card, 'CustomerNum', :points, :amount, NULL, :receipt, "
    "'', :cashier, 1) RETURNING TransID";

QString updateSql(const SqlDialect& dialect)
{
    return QStringLiteral("UPDATE Card SET LoyaltyPoint = %1, SumAmount = %2, LastVisited = %3 WHERE CardSerial = :card")
        .arg(dialect.addMoney(QStringLiteral("LoyaltyPoint"), QStringLiteral(":points")),
             dialect.addMoney(QStringLiteral("SumAmount"), QStringLiteral(":amount")), dialect.currentTimestamp());
}

// Named placeholders → "?" (SQLite) or "$n" (libpq), in order of appearance.
std::string positional(const QString& sql, bool dollar)
{
    QString out;
    int n = 0;
    for (int i = 0; i < sql.size(); ++i) {
        if (sql[i] == u':' && i + 1 < sql.size() && sql[i + 1].isLetter()) {
            while (i + 1 < sql.size() && (sql[i + 1].isLetterOrNumber() || sql[i + 1] == u'_'))
                ++i;
            out += dollar ? QStringLiteral("$%1").arg(++n) : QStringLiteral("?");
        } else {
            out += sql[i];
        }
    }
    return out.toStdString();
}

QString cardSerial(int i) { return QStringLiteral("CARD%1").arg(i % kCards, 6, 10, QLatin1Char('0')); }

using Operation = std::function<void(int)>;

struct Sample
{
    std::vector<double> micros;
    void add(double us) { micros.push_back(us); }
    double median()
    {
        std::sort(micros.begin(), micros.end());
        return micros.empty() ? 0 : micros[micros.size() / 2];
    }
};

void timeRound(const Operation& op, int first, int count, Sample& sample)
{
    QElapsedTimer timer;
    for (int i = first; i < first + count; ++i) {
        timer.start();
        op(i);
        sample.add(double(timer.nsecsElapsed()) / 1000.0);
    }
}

void compare(const char* engine, const Operation& kavuro, const Operation& raw, int operations)
{
    Sample k, r;
    const int perRound = std::max(1, operations / kRounds);
    for (int round = 0; round < kRounds; ++round) { // alternate so drift hits both alike
        timeRound(kavuro, round * 2 * perRound, perRound, k);
        timeRound(raw, (round * 2 + 1) * perRound, perRound, r);
    }
    const double km = k.median(), rm = r.median();
    std::printf("%-10s  kavuro %8.1f us  raw %8.1f us  ratio kavuro/raw %.2f  (%d ops each, median)\n", engine, km, rm,
                km / rm, perRound * kRounds);
}

void seedCards(const QSqlDatabase& db, const SqlDialect& dialect)
{
    TransactionGuard tx(db, dialect.beginWrite());
    for (int i = 0; i < kCards; ++i)
        runPrepared(db, QStringLiteral("INSERT INTO Card (CardSerial, FirstName, LastName) VALUES (:s, 'Ana', 'Ruiz')"),
                    {{QStringLiteral("s"), cardSerial(i)}});
    tx.commit();
}

QVariantMap values(const SqlDialect& dialect, int i)
{
    return {{QStringLiteral("branch"), QStringLiteral("Centro")},
            {QStringLiteral("card"), cardSerial(i)},
            {QStringLiteral("points"), dialect.moneyValue(Money::fromHundredths(1000))},
            {QStringLiteral("amount"), dialect.moneyValue(Money::fromHundredths(20000))},
            {QStringLiteral("receipt"), QString::number(i)},
            {QStringLiteral("cashier"), QStringLiteral("Ana Ruiz")}};
}

Operation kavuroWrite(const QSqlDatabase& db, const SqlDialect& dialect)
{
    const QString insert = QLatin1String(kInsert), update = updateSql(dialect);
    return [db, &dialect, insert, update](int i) {
        const QVariantMap v = values(dialect, i);
        TransactionGuard tx(db, dialect.beginWrite());
        const qint64 key = insertReturningKey(db, insert, v);
        runPrepared(db, update,
                    {{QStringLiteral("points"), v[QStringLiteral("points")]},
                     {QStringLiteral("amount"), v[QStringLiteral("amount")]},
                     {QStringLiteral("card"), v[QStringLiteral("card")]}});
        tx.commit();
        Q_UNUSED(key);
    };
}

// --- raw SQLite -------------------------------------------------------------

struct RawSqlite
{
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* update = nullptr;

    explicit RawSqlite(const QString& path)
    {
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_busy_timeout(db, 5000);
        for (const char* p : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA cache_size=-16000",
                              "PRAGMA mmap_size=268435456"})
            sqlite3_exec(db, p, nullptr, nullptr, nullptr);
        const SqlDialect& d = SqlDialect::of(Engine::Access);
        sqlite3_prepare_v2(db, positional(QLatin1String(kInsert), false).c_str(), -1, &insert, nullptr);
        sqlite3_prepare_v2(db, positional(updateSql(d), false).c_str(), -1, &update, nullptr);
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
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_text(insert, 1, "Centro", -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, card.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, 10.0);
        sqlite3_bind_double(insert, 4, 200.0);
        sqlite3_bind_text(insert, 5, receipt.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, "Ana Ruiz", -1, SQLITE_STATIC);
        sqlite3_step(insert);
        volatile sqlite3_int64 key = sqlite3_column_int64(insert, 0);
        (void)key;
        sqlite3_reset(insert);
        sqlite3_bind_double(update, 1, 10.0);
        sqlite3_bind_double(update, 2, 200.0);
        sqlite3_bind_text(update, 3, card.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(update);
        sqlite3_reset(update);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
};

// --- raw PostgreSQL -----------------------------------------------------------

struct RawPostgres
{
    PGconn* conn = nullptr;

    RawPostgres(const test::PgServer& server, const QString& catalog)
    {
        const QString info = QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
                                 .arg(server.host)
                                 .arg(server.port)
                                 .arg(server.user, server.password, catalog);
        conn = PQconnectdb(info.toUtf8().constData());
        const SqlDialect& d = SqlDialect::of(Engine::SqlServer);
        PQclear(PQprepare(conn, "ins", positional(QLatin1String(kInsert), true).c_str(), 0, nullptr));
        PQclear(PQprepare(conn, "upd", positional(updateSql(d), true).c_str(), 0, nullptr));
    }
    ~RawPostgres() { PQfinish(conn); }
    bool ok() const { return PQstatus(conn) == CONNECTION_OK; }
    void write(int i)
    {
        const std::string card = cardSerial(i).toStdString(), receipt = std::to_string(i);
        PQclear(PQexec(conn, "BEGIN"));
        const char* ins[] = {"Centro", card.c_str(), "10.00", "200.00", receipt.c_str(), "Ana Ruiz"};
        PGresult* r = PQexecPrepared(conn, "ins", 6, ins, nullptr, nullptr, 0);
        volatile long long key = std::atoll(PQgetvalue(r, 0, 0));
        (void)key;
        PQclear(r);
        const char* upd[] = {"10.00", "200.00", card.c_str()};
        PQclear(PQexecPrepared(conn, "upd", 3, upd, nullptr, nullptr, 0));
        PQclear(PQexec(conn, "COMMIT"));
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int operations = argc > 1 ? std::max(60, std::atoi(argv[1])) : 1200;
    test::ScriptedDialogs dialogs;
    SessionSecretStore secrets;

    {
        QTemporaryDir dir;
        Database kavuro(ProgramFolder(dir.path()), dialogs, secrets);
        kavuro.prepareFirstStart({});
        if (!kavuro.openMainFile(dir.filePath(QStringLiteral("Kavuro.mdb"))))
            return 1;
        seedCards(kavuro.MainConnection(), kavuro.dialect());
        RawSqlite raw(dir.filePath(QStringLiteral("Kavuro.mdb")));
        compare("SQLite", kavuroWrite(kavuro.MainConnection(), kavuro.dialect()), [&](int i) { raw.write(i); },
                operations);
    }

    const auto server = test::PgServer::fromEnvironment();
    if (!server) {
        std::printf("PostgreSQL  skipped: set KAVURO_TEST_PG_* (scripts/lib/pg-server.sh)\n");
        return 0;
    }
    test::TempPgDatabase catalog(*server);
    Database kavuro(ProgramFolder(QDir::tempPath()), dialogs, secrets);
    if (!kavuro.openMainServer(server->hostAndPort(), catalog.name(), server->user, server->password))
        return 1;
    seedCards(kavuro.MainConnection(), kavuro.dialect());
    RawPostgres raw(*server, catalog.name());
    if (!raw.ok())
        return 1;
    compare("PostgreSQL", kavuroWrite(kavuro.MainConnection(), kavuro.dialect()), [&](int i) { raw.write(i); },
            operations);
    return 0;
}
