#pragma once

#include "AppError.h"
#include "EngineKind.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVarLengthArray>
#include <QVariantMap>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace kavuro {

// A NUL or half a surrogate pair: no text column of either engine holds it
// (the server refuses it outright, SQLite cuts or mangles it).
bool isStorableText(const QString& text);
// The error number of a bound text no column can hold; callers that judge
// typed input check isStorableText first and answer as for any bad value.
constexpr int kUnstorableTextError = 9001;
// A statement whose server session was lost under it: it did not complete,
// and for a COMMIT nobody can tell from here whether the server committed.
constexpr int kSessionLostError = 9002;
// A statement not sent at all: the server's session was lost and the server
// cannot be reached again yet.
constexpr int kServerUnreachableError = 9003;

// Opens again a server session the server ended while it was idle, before
// anything is sent on it. Call it where no statement of the connection is
// under way. Throws AppError (kServerUnreachableError) when the server
// cannot be reached yet.
void reopenIfSessionEnded(const QSqlDatabase& db);

// Runs one statement with its values bound by name (":name" → values["name"]).
// Numbers come back exact (NUMERIC as text). Throws AppError when it fails.
QSqlQuery runSql(const QSqlDatabase& db, const QString& sql, const QVariantMap& values = {});

// The values of one statement by name (":name" → the value of that name), in
// name order: a value map, or a braced list of names and values read where it
// stands, without building a map (a till operation runs several statements).
// Valid for the call it is made for; a name given twice has its last value.
class StatementValues
{
public:
    using NameAndValue = std::pair<QString, QVariant>;

    StatementValues() = default;
    StatementValues(const QVariantMap& values);
    StatementValues(std::initializer_list<NameAndValue> values);

    qsizetype size() const { return m_sorted.size(); }
    bool isEmpty() const { return m_sorted.isEmpty(); }
    const QString& name(qsizetype i) const { return *m_sorted[i].first; }
    const QVariant& value(qsizetype i) const { return *m_sorted[i].second; }

private:
    QVarLengthArray<std::pair<const QString*, const QVariant*>, 16> m_sorted;
};

// Runs one statement through a prepared query kept for the connection, for
// paths that run the same statement again and again (a till operation). The
// returned query is valid until the same statement runs again.
QSqlQuery& runPrepared(const QSqlDatabase& db, const QString& sql, const StatementValues& values);
// Runs a prepared "INSERT … RETURNING key" and returns the new row's key.
qint64 insertReturningKey(const QSqlDatabase& db, const QString& sql, const StatementValues& values);
// Forgets the prepared queries of a connection; called before it closes.
void releasePreparedQueries(const QString& connectionName);

// Runs a statement and returns the first column of its first row (invalid when none).
QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantMap& values = {});

// True for the file engine's "database or disk is full" (SQLITE_FULL).
bool isDiskFull(const AppError& error);
// Copies the file engine's write-ahead log into the database and empties
// it, giving its space back to the disk. False when another connection kept
// it from finishing.
bool checkpointLog(const QSqlDatabase& db);

// The file engine's full disk, for a write that is about to run: a
// connection whose write found the disk full has its log checkpointed first,
// so the space the log held is given back before the log grows again.
void checkpointIfDiskWasFull(const QSqlDatabase& db, Engine engine);
// After a failed write: true when the disk was full and the log could give
// its space back (the write may run again). Otherwise the connection is
// remembered, and its next write checkpoints first.
bool recoveredFromFullDisk(const QSqlDatabase& db, Engine engine, const AppError& error);

// Runs a write (a whole transaction, rolled back when it throws); when the
// file engine's disk is full, checkpoints the log and runs it once more. The
// log grows to its automatic checkpoint size (some megabytes) before it is
// reused, so a disk that filled and was freed by less than that would
// otherwise refuse every later write.
template <typename Work> auto retryAfterFullDisk(const QSqlDatabase& db, Engine engine, Work&& work)
{
    checkpointIfDiskWasFull(db, engine);
    try {
        return work();
    } catch (const AppError& e) {
        if (!recoveredFromFullDisk(db, engine, e))
            throw;
    }
    return work();
}

// Rolls back unless commit() is reached. Opens the engine's write transaction.
class TransactionGuard
{
public:
    TransactionGuard(const QSqlDatabase& db, Engine engine);
    // With the connection's dialect: only its engine matters here.
    template <typename Dialect, typename = decltype(std::declval<const Dialect&>().engine())>
    TransactionGuard(const QSqlDatabase& db, const Dialect& dialect) : TransactionGuard(db, dialect.engine())
    {
    }
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard&) = delete;
    TransactionGuard& operator=(const TransactionGuard&) = delete;

    void commit(); // throws AppError when the commit fails

private:
    void run(const QString& statement);
    // True when BEGIN still waited for a first statement (now forgotten).
    bool nothingSent();

    QSqlDatabase m_db;
    bool m_prepared;
    bool m_beginDeferred; // BEGIN goes with the first statement
    bool m_open = false;
};

} // namespace kavuro
