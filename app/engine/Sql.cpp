#include "Sql.h"

#include "ConnectionState.h"
#include "NativeStatement.h"

#include <QLoggingCategory>
#include <QSqlDriver>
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
    ConnectionState& state = ConnectionState::of(db);
    state.dropStatements();
    QSqlDatabase connection = db;
    connection.close();
    state.lost = !connection.open();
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

// A statement on a connection lost and closed here opens it again first; a
// connection the program closed on purpose is left alone.
void reopenIfLost(const QSqlDatabase& db, ConnectionState* state)
{
    if (!state || !state->lost || db.isOpen())
        return;
    QSqlDatabase connection = db;
    if (!connection.open())
        throw unreachable(connection.lastError());
    state->lost = false;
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

void sendPendingBegin(const QSqlDatabase& db, ConnectionState* state);

} // namespace

QSqlQuery runSql(const QSqlDatabase& db, const QString& sql, const QVariantMap& values)
{
    ConnectionState* state = ConnectionState::find(db);
    reopenIfLost(db, state);
    sendPendingBegin(db, state);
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

// A statement about to run on another path than the native one: a BEGIN
// still waiting goes first, on its own. Looked up without adding an entry
// for a connection that never ran a prepared statement.
void sendPendingBegin(const QSqlDatabase& db, ConnectionState* state)
{
    if (!state || !std::exchange(state->beginPending, false))
        return;
    runPrepared(db, QStringLiteral("BEGIN"), {}).finish();
}

QSqlQuery& runThroughDriver(const QSqlDatabase& db, ConnectionState& state, const QString& sql,
                            const StatementValues& values, std::unique_ptr<QSqlQuery>& query)
{
    sendPendingBegin(db, &state);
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
    // Found once: everything below works on this connection's state.
    ConnectionState& state = ConnectionState::of(db);
    reopenIfLost(db, &state);
    PreparedStatement& prepared = state.statements[sql];
    if (!prepared.triedNative) {
        prepared.native = NativeStatement::prepare(db, state, sql, &prepared.statement);
        prepared.triedNative = true;
    }
    if (prepared.statement) {
        checkStorable(values);
        try {
            if (prepared.statement->run(values, state.beginPending))
                return *prepared.native;
        } catch (const AppError&) {
            // Copied first: a lost connection drops the kept statements, this one too.
            const QSqlError error = prepared.native->lastError();
            statementFailed(db, error);
        }
    }
    return runThroughDriver(db, state, sql, values, prepared.qt);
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
    reopenIfLost(db, ConnectionState::find(db));
    if (!NativeStatement::sessionEnded(db))
        return;
    reopenLostConnection(db);
    if (!db.isOpen())
        throw unreachable(db.lastError());
}

void releasePreparedQueries(const QString& connectionName)
{
    // Closed or replaced by the program: not to be opened again here.
    if (ConnectionState* state = ConnectionState::find(connectionName))
        state->dropStatements();
}

QVariant scalar(const QSqlDatabase& db, const QString& sql, const QVariantMap& values)
{
    QSqlQuery query = runSql(db, sql, values);
    return query.next() ? query.value(0) : QVariant();
}

TransactionGuard::TransactionGuard(const QSqlDatabase& db, Engine engine)
    // The server cannot PREPARE transaction control; SQLite can.
    : m_db(db), m_prepared(engine == Engine::Sqlite || NativeStatement::available(db)),
      m_beginDeferred(NativeStatement::sendsBeginWithStatement(db))
{
    // A session the server ended while idle is opened again first, so the
    // transaction does not fail on it.
    reopenIfSessionEnded(db);
    // The server takes no lock and no snapshot at BEGIN, so it can travel
    // with the first statement: a round trip less for every till operation.
    // SQLite's write transaction takes the lock at once.
    if (m_beginDeferred)
        ConnectionState::of(db).beginPending = true;
    else
        run(engine == Engine::Sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    m_open = true;
}

bool TransactionGuard::nothingSent()
{
    return m_beginDeferred && std::exchange(ConnectionState::of(m_db).beginPending, false);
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
    if (ConnectionState* state = ConnectionState::find(db))
        for (auto& [sql, statement] : state->statements)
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

void checkpointIfDiskWasFull(const QSqlDatabase& db, Engine engine)
{
    ConnectionState* state = engine == Engine::Sqlite ? ConnectionState::find(db) : nullptr;
    if (state && state->diskWasFull)
        state->diskWasFull = !checkpointLog(db);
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
    ConnectionState::of(db).diskWasFull = !checkpointed;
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
