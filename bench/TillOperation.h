#pragma once

// The whole till operation as a cashier meets it — look the card up, award
// the points of a purchase, build the receipt text — through Kavuro's till
// services, and the same statements through the raw sqlite3 C API and libpq.

#include "BenchSupport.h"

#include <QString>
#include <string>
#include <vector>

struct sqlite3_stmt;

namespace kavuro::bench {

// The company row the operation reads: 5 % points, a name for the receipt.
void prepareTillCompany(Database& db);
// Operation i works on card cardSerial(i, cards).
Operation kavuroOperation(Database& db, int cards = kCards, bool prepareCompany = true);

struct RawSqlite
{
    sqlite3* db;
    sqlite3_stmt* card = nullptr;
    sqlite3_stmt* balance = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* company = nullptr;
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* lot = nullptr;
    int cards;

    explicit RawSqlite(const QString& path, int cards = kCards);
    ~RawSqlite();
    void operate(int i);
};

struct RawPostgres
{
    pg_conn* conn;
    int cards;

    explicit RawPostgres(const QString& catalog, int cards = kCards);
    ~RawPostgres();
    std::vector<std::string> query(const char* name, int n, const char* const* values);
    void operate(int i);
};

// The raw operation on the engine of `db`, on the database at `where`.
Operation rawOperation(Engine engine, const QString& where, int cards = kCards);

} // namespace kavuro::bench
