#pragma once

#include "ProofLedger.h"

#include <QProcess>
#include <QRandomGenerator>

namespace kavuro::test {

// The seed of a proof run: KAVURO_PROOF_SEED when set (to repeat a run),
// else a fresh one. Printed so a failing run can be repeated.
quint32 proofSeed(const char* test);

// Starts a worker process of this test executable (see ProofWorker.h).
// Its standard error goes to the test's; its standard output stays readable.
QProcess* startWorker(QObject* parent, Engine engine, const QString& where, const QString& role, int worker,
                      int life, int operations, quint32 seed, const QString& log);

// True once the worker printed "ready" (its database is open).
bool waitUntilReady(QProcess& worker);

// Where the worker reaches the test's database: the SQLite file or the
// server database's name.
QString databaseWhere(const QSqlDatabase& db);

// pg_amcheck of the server's newest installed version, or empty when none is installed.
QString findPgAmcheck();

// Runs pg_amcheck (heap and every index) on a database of the test server;
// empty when it found nothing wrong, else what it said.
QString runPgAmcheck(const QString& program, const QString& database);

} // namespace kavuro::test
