#pragma once

#include "SqlDialect.h"

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace kavuro {

// Creates the tables, views and seed rows of both databases, and tells an
// empty database from ours and from someone else's.
namespace schema {

// The base scripts create version 1; each numbered step under
// :/schema/steps/<engine>/ raises it by one.
constexpr int kMainBaseVersion = 1;
constexpr int kMainVersion = 9;
constexpr int kConfigVersion = 1;

enum class State
{
    Empty,
    Current,
    Foreign,
    Newer
};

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

// The main database's schema version (0 when it has none).
int mainVersion(const QSqlDatabase& db);
// Runs, in order, every step above the database's version, each in its own
// transaction with the version row raised in it. Another PC upgrading at the
// same moment is waited for; steps it ran are not run again.
void upgradeMain(const QSqlDatabase& db, const SqlDialect& dialect);
// The resource paths of this engine's steps, by step number.
QMap<int, QString> mainSteps(const SqlDialect& dialect);

// Creates the schema when the database is empty and upgrades an older one; throws AppError with a clear
// message when the database is not one of ours or is newer than this program.
// The seed is asked for only when the schema is created.
void ensureMain(const QSqlDatabase& db, const SqlDialect& dialect, const std::function<MainSeed()>& seed);

// Runs a script of statements separated by ";" at line ends ("--" comments skipped).
void runScript(const QSqlDatabase& db, const QString& resource);

} // namespace schema
} // namespace kavuro
