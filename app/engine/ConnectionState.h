#pragma once

#include <QByteArray>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

class QSqlDriver;

namespace kavuro {

class NativeStatement;

// One statement of a connection: run natively where the engine allows, else
// (or for a run whose values only the driver binds) through the Qt driver.
struct PreparedStatement
{
    std::unique_ptr<QSqlQuery> native;
    NativeStatement* statement = nullptr; // native's result
    std::unique_ptr<QSqlQuery> qt;
    bool triedNative = false;
};

// The statements of a till operation are long and run often: their length
// and last characters are enough to tell them apart, the comparison does the rest.
struct StatementTextHash
{
    size_t operator()(const QString& sql) const noexcept
    {
        std::uint64_t tail[2] = {0, 0};
        const qsizetype chars = std::min<qsizetype>(sql.size(), 8);
        std::memcpy(tail, sql.constData() + sql.size() - chars, size_t(chars) * sizeof(QChar));
        const std::uint64_t mixed = (tail[0] * 0x9E3779B97F4A7C15ULL) ^ (tail[1] + std::uint64_t(sql.size()));
        return size_t(mixed ^ (mixed >> 29));
    }
};

// What the engine keeps for one open connection: its prepared statements,
// whether its transaction's BEGIN still waits for the first statement,
// whether the server lost it, its till lock file and whether its last write
// found the disk full. It lives with the connection's driver: Database makes
// it when it opens a connection and drops it before closing it; a connection
// opened elsewhere gets one on its first prepared statement, dropped when the
// connection is removed. A connection is used on one thread, so is this.
class ConnectionState
{
public:
    ~ConnectionState();
    ConnectionState(const ConnectionState&) = delete;
    ConnectionState& operator=(const ConnectionState&) = delete;

    // The connection's state, made on first use. Looked up once per
    // statement: callers keep the reference for the statement's whole run.
    static ConnectionState& of(const QSqlDatabase& db);
    // Nothing when the connection has none yet.
    static ConnectionState* find(const QSqlDatabase& db);
    // Drops the state of a connection that is about to close.
    static void drop(const QSqlDatabase& db);
    // The same, by the connection's name.
    static ConnectionState* find(const QString& connectionName);

    // Forgets the prepared statements (the connection closes or its content
    // was replaced); a connection closed on purpose is no longer lost.
    void dropStatements();
    // A name for the next statement prepared on the server, unique in its session.
    QByteArray nextStatementName() { return "kavuro_" + QByteArray::number(++m_statementsNamed); }
    // The till lock file kept open for the connection; -1 when it cannot be opened.
    int lockFile(const QByteArray& path);
    void closeLockFile();

    std::unordered_map<QString, PreparedStatement, StatementTextHash> statements;
    bool beginPending = false; // the open transaction's BEGIN goes with the first statement
    bool lost = false;         // the server's connection was lost and closed here
    bool diskWasFull = false;  // the last write found the disk full and the log stayed

private:
    explicit ConnectionState(QSqlDriver* driver);
    static ConnectionState* stateOf(const QSqlDriver* driver);

    QSqlDriver* m_driver;
    QMetaObject::Connection m_driverGone;
    int m_statementsNamed = 0;
    QByteArray m_lockPath;
    int m_lockFd = -1;
};

} // namespace kavuro
