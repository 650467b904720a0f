#pragma once

// Shared pieces of the benchmarks: a Kavuro database with seeded cards on
// each engine, raw connections to the same database, the timing loop that
// alternates the Kavuro and raw runs, and the table rows scripts/bench reads.

#include "Database.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct pg_conn;
struct sqlite3;

namespace kavuro::test {
class EngineFixture;
}

namespace kavuro::bench {

constexpr int kCards = 1000;

// Named placeholders → "?" (SQLite) or "$n" (libpq), in order of appearance.
std::string positional(const QString& sql, bool dollar);
// The serial of card i of a database seeded with `cards` cards.
QString cardSerial(int i, int cards = kCards);

double median(std::vector<double> values);

using Operation = std::function<void(int)>;
struct Medians
{
    double kavuro = 0; // µs, wall clock
    double raw = 0;
    double kavuroCpu = 0; // µs of this process's CPU: what the client side costs
    double rawCpu = 0;
};
// Times both operations in alternating rounds and prints medians and their ratio.
Medians compare(const char* engine, const Operation& kavuro, const Operation& raw, int operations);

// One row of the table scripts/bench prints: a line starting with "@".
// `budget` is "x<=1.20" / "x>=0.85" (on the ratio kavuro/reference),
// "<=100" / ">=2000" (on the Kavuro figure itself) or "-" (none).
void row(const QString& figure, double kavuro, double reference, const char* unit, const char* budget);

// The same settings Kavuro gives its files.
sqlite3* openRawSqlite(const QString& path);
pg_conn* connectRawPostgres(const QString& catalog);
void check(pg_conn* conn, void* result); // aborts on a failed libpq result, then frees it

// A fresh main database on one engine with the schema, the seed rows and
// `cards` cards (serials cardSerial(0, cards) …).
class BenchDatabase
{
public:
    BenchDatabase(Engine engine, int cards = kCards);
    ~BenchDatabase();
    bool ready() const;
    Database& database();
    // The SQLite file's path or the PostgreSQL database's name.
    QString where() const;
    // Adds `count` transactions spread over 2025 on the seeded cards, then ANALYZE.
    void addTransactions(int count);

private:
    std::unique_ptr<test::EngineFixture> m_fixture;
    int m_cards;
};

// Adds `count` transactions spread over 2025 on the first `cards` seeded
// cards, then ANALYZE.
void addTransactions(Database& database, int count, int cards = kCards);

// Whether the KAVURO_TEST_PG_* variables name a server.
bool postgresConfigured();
const char* engineLabel(Engine engine);

// Runs `body` on a fresh SQLite database and, when a server is configured,
// on a fresh PostgreSQL database; both with kCards cards.
void onEachEngine(const std::function<void(const char* engine, Database& db, const QString& where)>& body);

} // namespace kavuro::bench
