#pragma once

// Shared pieces of the till benchmarks: a Kavuro database with seeded cards on
// each engine, raw connections to the same database, and the timing loop that
// alternates the Kavuro and raw runs.

#include "Database.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

struct pg_conn;
struct sqlite3;

namespace kavuro::bench {

constexpr int kCards = 1000;

// Named placeholders → "?" (SQLite) or "$n" (libpq), in order of appearance.
std::string positional(const QString& sql, bool dollar);
QString cardSerial(int i);

using Operation = std::function<void(int)>;
// Times both operations in alternating rounds and prints medians and their ratio.
void compare(const char* engine, const Operation& kavuro, const Operation& raw, int operations);

// The same settings Kavuro gives its files.
sqlite3* openRawSqlite(const QString& path);
pg_conn* connectRawPostgres(const QString& catalog);
void check(pg_conn* conn, void* result); // aborts on a failed libpq result, then frees it

// Runs `body` on a fresh SQLite program folder and, when the KAVURO_TEST_PG_*
// variables name a server, on a fresh PostgreSQL database; both with the
// schema, the seed rows and kCards cards.
void onEachEngine(const std::function<void(const char* engine, Database& db, const QString& where)>& body);

} // namespace kavuro::bench
