#pragma once

#include "SqlDialect.h"

#include <QSqlDatabase>

namespace kavuro {

struct TillCheckpoints;

// Queues the tills that write to one SQLite file. SQLite's busy handler
// sleeps and retries, so a till could wait seconds while others write
// freely; waiting in the kernel on a lock file next to the database hands
// the write lock over as soon as it is free. Taken before BEGIN IMMEDIATE,
// held until after COMMIT; the log's copy into the database (checkpoint)
// runs after the turn is handed on. Does nothing on the server engine, whose row
// locks already queue the writers.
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
    TillCheckpoints* m_checkpoints = nullptr;
};

} // namespace kavuro
