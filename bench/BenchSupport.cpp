/*
 * Times Kavuro operations against the same work on raw SQLite or libpq connections. BenchDatabase
 * builds a fresh fixture database and seeds cards in one statement, as addTransactions fills
 * TransTab; compare alternates the two operations in rounds, records wall and thread CPU time per
 * call and prints medians; row prints the lines a script reads.
 */
#include "BenchSupport.h"

#include "Sql.h"
#include "TestDatabases.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace kavuro::bench {

namespace {

// Six rounds per side; compare splits the requested operations evenly between them.
constexpr int kRounds = 6;

// CPU time of the calling thread only, in microseconds, so waiting on the server does not count.
double threadCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Calls op with each index from first to first + count - 1, appending one wall-clock and one CPU
// figure per call.
void timeRound(const Operation& op, int first, int count, std::vector<double>& micros,
               std::vector<double>& cpu)
{
    QElapsedTimer timer;
    for (int i = first; i < first + count; ++i) {
        const double cpuStart = threadCpuMicros();
        timer.start();
        op(i);
        micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
        cpu.push_back(threadCpuMicros() - cpuStart);
    }
}

void seedCards(const QSqlDatabase& db, Engine engine, int cards)
{
    // One statement: 100,000 cards one by one would take minutes on the server.
    const QString sql =
        engine == Engine::Sqlite
            ? QStringLiteral("INSERT INTO Card (CardSerial, FirstName, LastName) "
                             "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "SELECT 'CARD' || printf('%06d', i), 'Ana', 'Ruiz' FROM n")
            : QStringLiteral("INSERT INTO Card (CardSerial, FirstName, LastName) "
                             "SELECT 'CARD' || lpad(i::text, 6, '0'), 'Ana', 'Ruiz' "
                             "FROM generate_series(0, %1) AS i");
    // The series runs from 0 to the bound inclusive, so cards - 1 gives exactly cards rows: 1000
    // cards become CARD000000 to CARD000999.
    runSql(db, sql.arg(cards - 1));
}

} // namespace

// Each colon followed by a letter, with the name after it, becomes one placeholder; ':a = :b OR
// :a' becomes '$1 = $2 OR $3'.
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

QString cardSerial(int i, int cards)
{
    // i wraps at cards so any operation index names a seeded card: i = 1234 with 1000 cards gives
    // CARD000234.
    return QStringLiteral("CARD%1").arg(i % cards, 6, 10, QLatin1Char('0'));
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // For an even count this is the upper of the two middle values: four values give the third
    // smallest.
    return values[values.size() / 2];
}

Medians compare(const char* engine, const Operation& kavuro, const Operation& raw, int operations)
{
    std::vector<double> k, r, kCpu, rCpu;
    // Example: 1000 operations give 166 per round, 996 per side; fewer than six still run one per
    // round.
    const int perRound = std::max(1, operations / kRounds);
    for (int round = 0; round < kRounds; ++round) { // alternate so drift hits both alike
        // Kavuro takes index block 2·round and raw block 2·round+1, so the two sides never reuse
        // the same indices.
        timeRound(kavuro, round * 2 * perRound, perRound, k, kCpu);
        timeRound(raw, (round * 2 + 1) * perRound, perRound, r, rCpu);
    }
    const Medians m{median(k), median(r), median(kCpu), median(rCpu)};
    std::printf("%-10s  kavuro %8.1f us  raw %8.1f us  ratio kavuro/raw %.2f  (%d ops each, median); this "
                "process's CPU: kavuro %.1f us raw %.1f us ratio %.2f\n",
                engine, m.kavuro, m.raw, m.kavuro / m.raw, perRound * kRounds, m.kavuroCpu, m.rawCpu,
                m.kavuroCpu / m.rawCpu);
    return m;
}

void row(const QString& figure, double kavuro, double reference, const char* unit, const char* budget)
{
    std::printf("@\t%s\t%.6g\t%.6g\t%s\t%s\n", qPrintable(figure), kavuro, reference, unit, budget);
    std::fflush(stdout);
}

sqlite3* openRawSqlite(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    // A negative cache_size is in KiB, so about 16 MB; the busy timeout waits up to 5 s for a
    // lock.
    for (const char* p : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA cache_size=-16000"})
        sqlite3_exec(db, p, nullptr, nullptr, nullptr);
    return db;
}

pg_conn* connectRawPostgres(const QString& catalog)
{
    const auto server = test::PgServer::fromEnvironment();
    const QString info = QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
                             .arg(server->host)
                             .arg(server->port)
                             .arg(server->user, server->password, catalog);
    PGconn* conn = PQconnectdb(info.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
        std::exit(1);
    }
    return conn;
}

void check(pg_conn* conn, void* result)
{
    auto* r = static_cast<PGresult*>(result);
    const auto status = PQresultStatus(r);
    // Both command and query results count as success; on failure the process exits.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
        std::exit(1);
    }
    PQclear(r);
}

BenchDatabase::BenchDatabase(Engine engine, int cards)
    : m_fixture(std::make_unique<test::EngineFixture>(engine)), m_cards(cards)
{
    if (!m_fixture->ready()) {
        std::fprintf(stderr, "%s\n", qPrintable(m_fixture->skipReason()));
        std::exit(1);
    }
    seedCards(m_fixture->main(), engine, cards);
}

BenchDatabase::~BenchDatabase() = default;

bool BenchDatabase::ready() const
{
    return m_fixture->ready();
}

Database& BenchDatabase::database()
{
    return m_fixture->database();
}

QString BenchDatabase::where() const
{
    return m_fixture->main().databaseName();
}

void BenchDatabase::addTransactions(int count)
{
    // Uses the card count this database was seeded with, so every transaction's serial exists in
    // Card.
    bench::addTransactions(database(), count, m_cards);
}

void addTransactions(Database& database, int count, int cards)
{
    // Rows count from 1 to count; at a million rows the last falls 26,000,000 s, about 301 days,
    // after the start. Amount is NULL on even rows; the serial is i modulo cards.
    const QSqlDatabase db = database.MainConnection();
    // One row every 26 seconds from 2025-01-01: about 100,000 a month at 1,000,000.
    const QString sql =
        database.engine() == Engine::Sqlite
            ? QStringLiteral(
                  "INSERT INTO TransTab (sDate, RetailerNum, CardSerial, CustomerNum, Point, SumAmount, "
                  "Amount, "
                  "PosReceiptNum, AuthorizationNum, Cashier, CashierID) "
                  "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                  "SELECT strftime('%Y-%m-%d %H:%M:%S', '2025-01-01', '+' || (i * 26) || ' seconds'), "
                  "'Centro', "
                  "'CARD' || printf('%06d', i % %2), 'CustomerNum', (i % 1000) / 100.0, (i % 50000) / 100.0, "
                  "CASE WHEN i % 2 = 0 THEN NULL ELSE (i % 9000) / 100.0 END, 'R' || i, '', 'Ana López', 1 "
                  "FROM n")
            : QStringLiteral("INSERT INTO TransTab (sDate, RetailerNum, CardSerial, CustomerNum, Point, "
                             "SumAmount, Amount, "
                             "PosReceiptNum, AuthorizationNum, Cashier, CashierID) "
                             "SELECT TIMESTAMP '2025-01-01' + i * INTERVAL '26 seconds', 'Centro', "
                             "'CARD' || lpad((i % %2)::text, 6, '0'), 'CustomerNum', (i % 1000) / 100.0, "
                             "(i % 50000) / 100.0, CASE WHEN i % 2 = 0 THEN NULL ELSE (i % 9000) / 100.0 "
                             "END, 'R' || i, '', "
                             "'Ana López', 1 FROM generate_series(1, %1) AS i");
    runSql(db, sql.arg(count).arg(cards));
    // Refreshes the planner's statistics so the timed queries see the new rows.
    runSql(db, QStringLiteral("ANALYZE"));
}

bool postgresConfigured()
{
    return test::PgServer::fromEnvironment().has_value();
}

const char* engineLabel(Engine engine)
{
    return engine == Engine::Sqlite ? "SQLite" : "PostgreSQL";
}

void onEachEngine(const std::function<void(const char*, Database&, const QString&)>& body)
{
    // Returning at PostgreSQL is the same as skipping it, as it is the last engine.
    for (const Engine engine : {Engine::Sqlite, Engine::Postgres}) {
        if (engine == Engine::Postgres && !postgresConfigured()) {
            std::printf("PostgreSQL  skipped: set KAVURO_TEST_PG_* (scripts/lib/pg-server.sh)\n");
            return;
        }
        // Each engine gets its own BenchDatabase, destroyed after body returns, so every body
        // starts from fresh seeded cards.
        BenchDatabase db(engine);
        body(engineLabel(engine), db.database(), db.where());
    }
}

} // namespace kavuro::bench
