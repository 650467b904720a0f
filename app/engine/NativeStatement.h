#pragma once

#include "Sql.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <memory>

namespace kavuro {

class ConnectionState;

// A statement prepared once and run through the engine's own client library
// (sqlite3 or libpq) on the connection's handle: the same connection, so the
// same transaction, as every other statement on it. The rows are read
// through a QSqlQuery with the values the Qt driver would give (NUMERIC as
// text on the server engine, REAL as double on SQLite), and failures become
// the same QSqlError. What the Qt drivers add on every run — rebuilding the
// column description, sending the values as SQL text — is left out.
class NativeStatement : public QSqlResult
{
public:
    // Nothing when the connection's driver has no native path. `state` is the connection's.
    static std::unique_ptr<QSqlQuery> prepare(const QSqlDatabase& db, ConnectionState& state,
                                              const QString& sql, NativeStatement** statement);
    // True when statements on this connection run natively.
    static bool available(const QSqlDatabase& db);
    // True when the server engine's client library found the connection broken.
    static bool connectionBroken(const QSqlDatabase& db);
    // True when an idle server connection was ended by the server (it
    // restarted, or the network closed it), found without a round trip.
    static bool sessionEnded(const QSqlDatabase& db);
    // True when a transaction's BEGIN can wait for the transaction's first
    // statement and go to the server with it, in one round trip.
    static bool sendsBeginWithStatement(const QSqlDatabase& db);
    // Waits until what was committed on this SQLite connection is on disk
    // (its write-ahead log flushed). True when it is, or when the connection
    // is not a SQLite one; false when the flush failed.
    static bool syncWriteAheadLog(const QSqlDatabase& db);

    // Runs with values bound by name. False when this run has to take the
    // Qt path instead: the connection was closed, or a value is of a type
    // bound here differently from the driver. Throws AppError when it fails.
    // With beginPending set, the transaction's BEGIN goes ahead of the
    // statement in the same round trip, and beginPending is cleared once sent.
    virtual bool run(const StatementValues& values, bool& beginPending) = 0;

protected:
    using QSqlResult::QSqlResult;

    bool reset(const QString&) override { return false; }
    bool fetchFirst() override { return fetch(0); }
    bool fetchNext() override { return fetch(at() + 1); }
    bool fetchLast() override;
    [[noreturn]] void failed(const QSqlError& error); // marks the run failed and throws
    // Most runs follow a run that went well: nothing to clear then.
    void setLastError(const QSqlError& error) override
    {
        m_errorSet = error.isValid();
        QSqlResult::setLastError(error);
    }
    void clearLastError()
    {
        if (m_errorSet)
            setLastError(QSqlError());
    }

private:
    bool m_errorSet = true;
};

// "Parameter count mismatch": a statement's value is missing.
QSqlError missingValueError(const QString& name);

} // namespace kavuro
