#pragma once

#include "SqlDialect.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace kavuro {

// Creates the tables, views and seed rows of both databases, and tells an
// empty database from ours and from someone else's.
namespace schema {

constexpr int kMainVersion = 1;
constexpr int kConfigVersion = 1;

enum class State { Empty, Current, Foreign, Newer };

struct MainSeed
{
    QString backupPath;        // Setting "Backup"
    QString adminPasswordHash; // empty: chosen on the first start
};

State inspect(const QSqlDatabase& db, const SqlDialect& dialect);

// Creates the main database's schema and seed rows in one transaction.
void createMain(const QSqlDatabase& db, const SqlDialect& dialect, const MainSeed& seed);
// Creates the configuration database with its BASEDATOS row pointing at the main file.
void createConfig(const QSqlDatabase& db, const QString& accessPath);

// Creates the schema when the database is empty; throws AppError with a clear
// message when the database is not one of ours or is newer than this program.
// The seed is asked for only when the schema is created.
void ensureMain(const QSqlDatabase& db, const SqlDialect& dialect, const std::function<MainSeed()>& seed);

// Runs a script of statements separated by ";" at line ends ("--" comments skipped).
void runScript(const QSqlDatabase& db, const QString& resource);

} // namespace schema
} // namespace kavuro
