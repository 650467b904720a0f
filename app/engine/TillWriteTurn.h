#pragma once

#include "EngineKind.h"

#include <QSqlDatabase>

namespace kavuro {

// Queues the tills that write to one SQLite file. SQLite's busy handler
// sleeps and retries, so a till could wait seconds while others write
// freely; waiting in the kernel on a lock file next to the database hands
// the write lock over as soon as it is free. Taken before BEGIN IMMEDIATE,
// held until after COMMIT. Every other write that may meet a busy till
// (card holders' saves and deletions, the backup's setting) queues here
// too: between two tills handing the lock over, SQLite's busy handler
// would find it free too seldom and give up. A turn not given within the
// connection's busy wait is not waited for any longer: the write goes on
// and SQLite's own lock decides. Does nothing on the server
// engine, whose row locks already queue the writers.
//
// A till's turn can leave the wait for the disk until after it is handed on
// (Flush::AfterTurn), when it had to wait for the turn: the commit then
// writes SQLite's log without waiting, the next till starts, and handOn()
// waits for the flush, so the operation is on disk before the till says it
// is stored. Flushes of busy tills overlap instead of queueing. The log is
// one file written in order: a later operation, which may have read this
// one, cannot reach the disk without it. A till that found the turn free
// commits the plain way, flush included.
class TillWriteTurn
{
public:
    enum class Flush
    {
        AtCommit,  // the commit waits for the disk, inside the turn
        AfterTurn, // when the turn was waited for: the commit only writes, handOn() waits for the disk
    };

    TillWriteTurn(const QSqlDatabase& db, Engine engine, Flush flush = Flush::AtCommit);
    ~TillWriteTurn();
    TillWriteTurn(const TillWriteTurn&) = delete;
    TillWriteTurn& operator=(const TillWriteTurn&) = delete;

    // Hands the turn on; with Flush::AfterTurn, then waits until what was
    // committed in it is on disk. False when that flush failed: what was
    // committed stays committed, but the disk did not confirm it. Call it
    // after the commit; without it the destructor hands on and flushes too.
    [[nodiscard]] bool handOn();

    // Closes the lock file kept open for the connection; the connection is
    // closing. Nothing when it kept none.
    static void releaseConnection(const QString& connectionName);

private:
    QSqlDatabase m_db;
    int m_fd = -1;
    bool m_flushAfter = false; // the connection commits without waiting for the disk
    bool m_handedOn = false;
};

} // namespace kavuro
