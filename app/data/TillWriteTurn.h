#pragma once

#include "SqlDialect.h"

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
class TillWriteTurn
{
public:
    TillWriteTurn(const QSqlDatabase& db, Engine engine);
    ~TillWriteTurn();
    TillWriteTurn(const TillWriteTurn&) = delete;
    TillWriteTurn& operator=(const TillWriteTurn&) = delete;

    // Closes the lock file kept open for the connection; the connection is
    // closing. Nothing when it kept none.
    static void releaseConnection(const QString& connectionName);

private:
    int m_fd = -1;
};

} // namespace kavuro
