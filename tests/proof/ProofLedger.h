#pragma once

#include "Money.h"
#include "SqlDialect.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QStringList>

namespace kavuro::test {

// How many times longer than the suite's short run the proof tests run
// (KAVURO_PROOF_SCALE, at least 1).
int proofScale();

// One machine-readable line of the figures table on stdout:
// PROOF <tab> figure <tab> count <tab> lost.
void printProofFigure(const QString& figure, qint64 count, qint64 lost);

// The engine's name as the figures and the workers spell it.
QString engineLabel(Engine engine); // "SQLite" or "PostgreSQL"
QString engineWord(Engine engine);  // "sqlite" or "postgresql"

// A card's three balances in hundredths.
struct Balances
{
    qint64 points = 0;
    qint64 wallet = 0;
    qint64 purchases = 0;
    friend bool operator==(const Balances&, const Balances&) = default;
};

// The cards a proof run starts with: "C00".."C<n-1>", each with its own
// balances and no rows.
QHash<QString, Balances> seedCards(const QSqlDatabase& db, const SqlDialect& dialect, int cards,
                                   const QString& prefix = QStringLiteral("C"));

// One operation of a worker's intent log. A worker writes its begin line
// before the operation starts and its end line once it is over; a process
// killed in between leaves only the begin line.
struct LoggedOperation
{
    QString id; // also the row's receipt (till) or reason (office), so the rows name it
    QString kind;
    QString serial;
    bool ended = false;
    QChar status; // S stored, R refused, F failed
    qint64 transId = 0;
    QString message;

    // Rows a stored operation leaves in TransTab.
    int rowsWhenStored() const;
};

// Appends lines to an intent log with one write each, so a kill leaves
// whole lines behind.
class IntentLog
{
public:
    explicit IntentLog(const QString& path);
    ~IntentLog();
    bool isOpen() const { return m_fd >= 0; }
    void begin(const QString& id, const QString& kind, const QString& serial);
    void end(const QString& id, QChar status, qint64 transId = 0, const QString& message = {});
    void note(const QString& line);

private:
    void write(const QString& line);
    int m_fd = -1;
};

// Every operation of the intent logs in these files, by id.
QHash<QString, LoggedOperation> readIntentLogs(const QStringList& paths);

// What the database says about the operations of the logs.
struct LedgerReport
{
    qint64 stored = 0;    // operations the logs say were stored
    qint64 cut = 0;       // operations begun and never ended (killed)
    qint64 cutStored = 0; // of those, the ones whose rows are in the database
    qint64 refused = 0;   // refused or failed: no row may exist
    qint64 rows = 0;      // TransTab rows
    qint64 cardsChecked = 0;
    qint64 lost = 0;    // faults: a lost, duplicated, half or stray operation, a wrong balance
    QStringList faults; // the first ones, for the failure message
};

// Checks the database against the logs and the starting balances: every
// stored operation has exactly its rows, a refused one none, a cut one all
// or none; every row belongs to a logged operation; every card's balances
// are its start plus the sums of its rows (voids and replacements
// included) and never negative. Cards missing from `starts` start at 0;
// cards in `deleted` are gone with their rows kept.
LedgerReport checkLedger(const QSqlDatabase& db, const QHash<QString, LoggedOperation>& operations,
                         const QHash<QString, Balances>& starts, const QSet<QString>& deleted = {});

// Only the balances: every card of the database against its rows (for a
// backup, whose logs end at no known point).
LedgerReport checkBalances(const QSqlDatabase& db, const QHash<QString, Balances>& starts);

// "ok" when SQLite finds the file sound, else what it found.
QString sqliteIntegrity(const QSqlDatabase& db);

} // namespace kavuro::test
