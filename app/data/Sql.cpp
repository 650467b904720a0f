#include "Sql.h"

#include "NativeStatement.h"
#include "Product.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

Q_LOGGING_CATEGORY(lcSql, "kavuro.sql")

namespace kavuro {

bool isStorableText(const QString& text)
{
    // Over the UTF-16 units at once: every bound text of every statement passes here.
    const char16_t* c = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = c + text.size();
    for (; c != end; ++c) {
        if (*c == 0)
            return false;
        if (!QChar::isSurrogate(*c))
            continue;
        if (!QChar::isHighSurrogate(*c) || c + 1 == end || !QChar::isLowSurrogate(c[1]))
            return false;
        ++c;
    }
    return true;
}

namespace {

// Server connections that were lost and closed here, by name and driver: a
// statement on one of them opens it again first. A connection the program
// closed on purpose is never in here. Statements run on several threads
// (each on its own connection), so the list has a lock; `any` spares the
// usual case, nothing lost, even that.
class LostConnections
{
public:
    void mark(const QString& name, const QSqlDriver* driver)
    {
        const QMutexLocker lock(&m_mutex);
        m_byName.insert(name, driver);
        m_any = true;
    }
    void clear(const QString& name)
    {
        if (!m_any)
            return;
        const QMutexLocker lock(&m_mutex);
        m_byName.remove(name);
        m_any = !m_byName.isEmpty();
    }
    bool contains(const QSqlDatabase& db)
    {
        if (!m_any)
            return false;
        const QMutexLocker lock(&m_mutex);
        const auto found = m_byName.constFind(db.connectionName());
        return found != m_byName.cend() && found.value() == db.driver();
    }

private:
    QMutex m_mutex;
    QHash<QString, const QSqlDriver*> m_byName;
    std::atomic<bool> m_any{false};
};

LostConnections& lostConnections()
{
    static LostConnections lost;
    return lost;
}

// True when the server's connection is gone (the server stopped or
// restarted, the network cut): the server said it ends the session (57P*),
// or libpq found its connection broken.
bool connectionLost(const QSqlDatabase& db, const QSqlError& error)
{
    const QSqlDriver* driver = db.driver();
    if (!driver || driver->dbmsType() != QSqlDriver::PostgreSQL)
        return false;
    return error.nativeErrorCode().startsWith(QLatin1String("57P")) || NativeStatement::connectionBroken(db);
}

// Closes a lost connection and opens it again right away; while the server
// is still away it stays closed and the next statement tries again. Every
// copy of the QSqlDatabase shares the driver, so all of them come back.
void reopenLostConnection(const QSqlDatabase& db)
{
    const QString name = db.connectionName();
    releasePreparedQueries(name);
    QSqlDatabase connection = db;
    connection.close();
    lostConnections().mark(name, connection.driver());
    if (connection.open())
        lostConnections().clear(name);
    qCWarning(lcSql) << "the database server's connection was lost;"
                     << (connection.isOpen() ? "open again" : "the server is not back yet");
}

// Before a statement: a lost connection is opened again, or the statement is
// refused with the reason.
AppError unreachable(const QSqlError& error)
{
    const AppError explained = AppError::fromSql(error);
    return AppError(kServerUnreachableError, explained.description(), explained.source(),
                    explained.explanation());
}

void reopenIfLost(const QSqlDatabase& db)
{
    if (!lostConnections().contains(db) || db.isOpen())
        return;
    QSqlDatabase connection = db;
    if (!connection.open())
        throw unreachable(connection.lastError());
    lostConnections().clear(db.connectionName());
    qCInfo(lcSql) << "the database server's connection is open again";
}

// A failed statement: when the connection itself is gone it is opened again
// for the next statement; this one (and its transaction) is not repeated.
[[noreturn]] void statementFailed(const QSqlDatabase& db, const QSqlError& error)
{
    if (!connectionLost(db, error))
        throw AppError::fromSql(error);
    reopenLostConnection(db);
    const AppError explained = AppError::fromSql(error);
    throw AppError(kSessionLostError, explained.description(), explained.source(), explained.explanation());
}

// Refused before the driver sees it, so both engines answer alike.
void refuseUnstorable(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString &&
        !isStorableText(*static_cast<const QString*>(value.constData())))
        throw AppError(kUnstorableTextError,
                       QStringLiteral("El texto contiene caracteres que no se pueden guardar."),
                       ownErrorSource());
}

void checkStorable(const StatementValues& values)
{
    for (qsizetype i = 0; i < values.size(); ++i)
        refuseUnstorable(values.value(i));
}

void bindValues(QSqlQuery& query, const StatementValues& values)
{
    checkStorable(values);
    for (qsizetype i = 0; i < values.size(); ++i)
        query.bindValue(u':' + values.name(i), values.value(i));
}

void sendPendingBegin(const QSqlDatabase& db);

} // namespace

QSqlQuery runSql(const QSqlDatabase& db, const QString& sql, const QVariantMap& values)
{
    reopenIfLost(db);
    sendPendingBegin(db);
    QSqlQuery query(db);
    query.setNumericalPrecisionPolicy(QSql::HighPrecision);
    query.setForwardOnly(true);
    // Statements without values run directly: the server engine cannot
    // prepare DDL or transaction control.
    if (values.isEmpty()) {
        if (!query.exec(sql))
            statementFailed(db, query.lastError());
        return query;
    }
    if (!query.prepare(sql))
        statementFailed(db, query.lastError());
    bindValues(query, values);
    if (!query.exec())
        statementFailed(db, query.lastError());
    return query;
}

namespace {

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

using PreparedQueries = std::unordered_map<QString, PreparedStatement, StatementTextHash>;

// What is kept for one connection: its statements, and whether its open
// transaction's BEGIN still waits to go with the first statement.
struct ConnectionStatements
{
    PreparedQueries queries;
    bool beginPending = false;
};

std::unordered_map<QString, ConnectionStatements>& preparedByConnection()
{
    static std::unordered_map<QString, ConnectionStatements> cache;
    return cache;
}

// Bumped whenever a connection's statements are dropped.
std::atomic<unsigned> preparedGeneration{0};

// The statements of the connection this thread last ran a statement on,
// found again without hashing its name: the kept name holds its text, so
// the same text pointer is the same name.
struct LastConnection
{
    QString name;
    ConnectionStatements* statements = nullptr;
    unsigned generation = 0;
};

ConnectionStatements& preparedFor(const QSqlDatabase& db)
{
    thread_local LastConnection last;
    const QString name = db.connectionName();
    const unsigned generation = preparedGeneration.load(std::memory_order_acquire);
    if (!last.statements || last.generation != generation || name.constData() != last.name.constData() ||
        name.size() != last.name.size()) {
        last.statements = &preparedByConnection()[name];
        last.name = name;
        last.generation = generation;
    }
    return *last.statements;
}

// A statement about to run on another path than the native one: a BEGIN
// still waiting goes first, on its own. Looked up without adding an entry
// for a connection that never ran a prepared statement.
void sendPendingBegin(const QSqlDatabase& db)
{
    auto& connections = preparedByConnection();
    const auto found = connections.find(db.connectionName());
    if (found == connections.end() || !std::exchange(found->second.beginPending, false))
        return;
    runPrepared(db, QStringLiteral("BEGIN"), {}).finish();
}

QSqlQuery& runThroughDriver(const QSqlDatabase& db, const QString& sql, const StatementValues& values,
                            std::unique_ptr<QSqlQuery>& query)
{
    sendPendingBegin(db);
    if (!query) {
        auto prepared = std::make_unique<QSqlQuery>(db);
        prepared->setNumericalPrecisionPolicy(QSql::HighPrecision);
        // These statements answer a row or a few: on the server engine the whole
        // answer in one piece costs less than a forward-only query's row-by-row mode.
        prepared->setForwardOnly(db.driver()->dbmsType() != QSqlDriver::PostgreSQL);
        if (!prepared->prepare(sql))
            statementFailed(db, prepared->lastError());
        query = std::move(prepared);
    }
    query->finish();
    bindValues(*query, values);
    if (!query->exec()) {
        // Copied first: a lost connection drops the kept queries, this one too.
        const QSqlError error = query->lastError();
        statementFailed(db, error);
    }
    return *query;
}

} // namespace

StatementValues::StatementValues(const QVariantMap& values)
{
    m_sorted.reserve(values.size());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        m_sorted.append({&it.key(), &it.value()});
}

StatementValues::StatementValues(std::initializer_list<NameAndValue> values)
{
    // A few values: sorted by insertion; a name given again replaces its value.
    for (const NameAndValue& given : values) {
        qsizetype at = m_sorted.size();
        while (at > 0 && given.first < *m_sorted[at - 1].first)
            --at;
        if (at > 0 && *m_sorted[at - 1].first == given.first)
            m_sorted[at - 1].second = &given.second; // as a map would
        else
            m_sorted.insert(at, {&given.first, &given.second});
    }
}

QSqlQuery& runPrepared(const QSqlDatabase& db, const QString& sql, const StatementValues& values)
{
    reopenIfLost(db);
    ConnectionStatements& connection = preparedFor(db);
    PreparedStatement& prepared = connection.queries[sql];
    if (!prepared.triedNative) {
        prepared.native = NativeStatement::prepare(db, sql, &prepared.statement);
        prepared.triedNative = true;
    }
    if (prepared.statement) {
        checkStorable(values);
        try {
            if (prepared.statement->run(values, connection.beginPending))
                return *prepared.native;
        } catch (const AppError&) {
            // Copied first: a lost connection drops the kept statements, this one too.
            const QSqlError error = prepared.native->lastError();
            statementFailed(db, error);
        }
    }
    return runThroughDriver(db, sql, values, prepared.qt);
}

qint64 insertReturningKey(const QSqlDatabase& db, const QString& sql, const StatementValues& values)
{
    QSqlQuery& query = runPrepared(db, sql, values);
    if (!query.next())
        throw AppError::fromSql(query.lastError());
    const qint64 key = query.value(0).toLongLong();
    query.finish(); // an open statement would keep the transaction from committing
    return key;
}

void reopenIfSessionEnded(const QSqlDatabase& db)
{
    reopenIfLost(db);
    if (!NativeStatement::sessionEnded(db))
        return;
    reopenLostConnection(db);
    if (!db.isOpen())
        throw unreachable(db.lastError());
}

void releasePreparedQueries(const QString& connectionName)
{
    preparedByConnection().erase(connectionName);
    preparedGeneration.fetch_add(1, std::memory_order_release);
    // Closed or replaced by the program: not to be opened again here.
    lostConnections().clear(connectionName);
}

QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantMap& values)
{
    QSqlQuery query = runSql(db, sql, values);
    return query.next() ? query.value(0) : QVariant();
}

TransactionGuard::TransactionGuard(const QSqlDatabase& db, const SqlDialect& dialect)
    : m_db(db), m_prepared(dialect.preparesTransactionControl() || NativeStatement::available(db)),
      m_beginDeferred(NativeStatement::sendsBeginWithStatement(db))
{
    // A session the server ended while idle is opened again first, so the
    // transaction does not fail on it.
    reopenIfSessionEnded(db);
    // The server takes no lock and no snapshot at BEGIN, so it can travel
    // with the first statement: a round trip less for every till operation.
    if (m_beginDeferred) {
        preparedFor(db).beginPending = true;
    } else {
        run(dialect.beginWrite());
    }
    m_open = true;
}

bool TransactionGuard::nothingSent()
{
    return m_beginDeferred && std::exchange(preparedFor(m_db).beginPending, false);
}

TransactionGuard::~TransactionGuard()
{
    if (!m_open || nothingSent())
        return; // nothing was sent: nothing to roll back
    try {
        run(QStringLiteral("ROLLBACK"));
    } catch (const AppError& e) {
        qCWarning(lcSql) << "rollback failed:" << e.description();
    }
}

bool isDiskFull(const AppError& error)
{
    // The primary result code is the low byte of an extended one.
    return error.source() == AppError::sqlSource() && error.number() > 0 && (error.number() & 0xff) == 13;
}

bool checkpointLog(const QSqlDatabase& db)
{
    // A kept statement left on a row (a card just looked up) holds a read
    // snapshot that would keep the log from being emptied.
    const auto kept = preparedByConnection().find(db.connectionName());
    if (kept != preparedByConnection().end())
        for (auto& [sql, statement] : kept->second.queries)
            for (QSqlQuery* query : {statement.native.get(), statement.qt.get()})
                if (query)
                    query->finish();
    try {
        QSqlQuery result = runSql(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        // The first column says whether a reader or writer kept it from finishing.
        const bool done = result.next() && result.value(0).toInt() == 0;
        if (!done)
            qCWarning(lcSql) << "the log could not be emptied: a reader still uses it";
        return done;
    } catch (const AppError& e) {
        qCWarning(lcSql) << "the log could not be checkpointed:" << e.description();
        return false;
    }
}

namespace {

// The connections whose last write found the disk full and whose log could
// not be checkpointed then.
QMutex g_fullDiskMutex;
QSet<QString> g_fullDiskConnections;

void markDiskFull(const QSqlDatabase& db, bool full)
{
    const QMutexLocker lock(&g_fullDiskMutex);
    if (full)
        g_fullDiskConnections.insert(db.connectionName());
    else
        g_fullDiskConnections.remove(db.connectionName());
}

} // namespace

void checkpointIfDiskWasFull(const QSqlDatabase& db, Engine engine)
{
    if (engine != Engine::Sqlite)
        return;
    {
        const QMutexLocker lock(&g_fullDiskMutex);
        if (!g_fullDiskConnections.contains(db.connectionName()))
            return;
    }
    markDiskFull(db, !checkpointLog(db));
}

bool recoveredFromFullDisk(const QSqlDatabase& db, Engine engine, const AppError& error)
{
    if (engine != Engine::Sqlite || !isDiskFull(error))
        return false;
    // From now on this connection empties its log every few pages, so that
    // the log does not take again the space the database needs to grow into
    // (a checkpoint copies new pages into the database file).
    try {
        runSql(db, QStringLiteral("PRAGMA wal_autocheckpoint=16"));
        runSql(db, QStringLiteral("PRAGMA journal_size_limit=65536"));
    } catch (const AppError& e) {
        qCWarning(lcSql) << "the log's size could not be limited:" << e.description();
    }
    const bool checkpointed = checkpointLog(db);
    markDiskFull(db, !checkpointed);
    return checkpointed;
}

void TransactionGuard::commit()
{
    if (!nothingSent())
        run(QStringLiteral("COMMIT"));
    m_open = false;
}

void TransactionGuard::run(const QString& statement)
{
    if (m_prepared)
        runPrepared(m_db, statement, {}).finish();
    else
        runSql(m_db, statement);
}

} // namespace kavuro
