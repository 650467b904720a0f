#pragma once

#include <QStringList>

namespace kavuro::test {

// A process of a proof run, started by the test with the flag below and
// these arguments:
//   <engine> <sqlite path | postgres database> <role> <worker> <life> <operations> <seed> <log>
// Roles:
//   till   - awards, redemptions, loads and payments through the till service
//   mixed  - the till's operations and, among them, voids, adjustments, card
//            replacements and enrolment edits; on SQLite it also forces WAL
//            checkpoints all the time
//   office - voids, adjustments, enrolment edits, deletions of "X" cards and
//            the odd replacement, until the stop file appears
//   backup - backups into the log's folder until the stop file appears
// Every operation is written to the intent log (ProofLedger's IntentLog)
// before it starts and after it ended; its id is the row's receipt or
// reason. Prints "ready" once the database is open. Returns the exit code.
const QString& proofWorkerFlag();
int runProofWorker(const QStringList& arguments);

// The file whose presence ends the office and backup roles: "stop" beside the log.
QString stopFileFor(const QString& logPath);

} // namespace kavuro::test
