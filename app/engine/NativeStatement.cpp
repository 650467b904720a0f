#include "NativeStatement.h"

#include "AppError.h"
#include "ConnectionState.h"
#include "StoredDate.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <QVarLengthArray>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <dlfcn.h>
#include <iterator>
#include <libpq-fe.h>
#include <optional>
#include <poll.h>
#include <sqlite3.h>

namespace kavuro {

namespace {

// The driver hands out its handles wrapped in a QVariant named after the C type.
template <typename T> T* handleOf(const QVariant& handle, const char* typeName)
{
    if (!handle.isValid() || std::strcmp(handle.typeName(), typeName) != 0)
        return nullptr;
    return *static_cast<T* const*>(handle.constData());
}

sqlite3* sqliteHandle(const QSqlDatabase& db)
{
    return db.driver() ? handleOf<sqlite3>(db.driver()->handle(), "sqlite3*") : nullptr;
}

PGconn* postgresHandle(const QSqlDatabase& db)
{
    return db.driver() ? handleOf<PGconn>(db.driver()->handle(), "pg_conn*") : nullptr;
}

// A whole number as the server writes it; 0 when it is not one, as QByteArray::toInt says.
template <typename T> T wholeNumber(const char* text)
{
    T number = 0;
    const char* end = text + std::strlen(text);
    if (std::from_chars(text, end, number).ptr != end)
        return 0;
    return number;
}

bool isNullValue(const QVariant& value)
{
    if (value.isNull())
        return true;
    return value.typeId() == QMetaType::QString && static_cast<const QString*>(value.constData())->isNull();
}

// The values of a statement's parameters, in the statement's order. The
// values come sorted by name, so one walk over them finds every parameter's value;
// a name may stand at several places of the statement.
class ParameterValues
{
    static bool sameText(const QString& a, const QString& b)
    {
        return a.size() == b.size() &&
               std::memcmp(a.constData(), b.constData(), a.size() * sizeof(QChar)) == 0;
    }

public:
    void setNames(const QStringList& names)
    {
        m_names = names;
        m_distinct = names;
        std::sort(m_distinct.begin(), m_distinct.end());
        m_distinct.erase(std::unique(m_distinct.begin(), m_distinct.end()), m_distinct.end());
        m_placeOf.clear();
        for (const QString& name : names)
            m_placeOf.append(qsizetype(std::lower_bound(m_distinct.cbegin(), m_distinct.cend(), name) -
                                       m_distinct.cbegin()));
    }
    // Points `out` at each parameter's value; false with `missing` named when
    // a value is not there. Values no parameter names are left alone.
    bool match(const StatementValues& values, QVarLengthArray<const QVariant*, 16>& out,
               QString& missing) const
    {
        QVarLengthArray<const QVariant*, 16> byName(m_distinct.size());
        qsizetype at = 0;
        for (qsizetype k = 0; k < m_distinct.size(); ++k) {
            const QString& wanted = m_distinct.at(k);
            while (at < values.size() && !sameText(values.name(at), wanted) && values.name(at) < wanted)
                ++at;
            if (at == values.size() || !sameText(values.name(at), wanted)) {
                missing = wanted;
                return false;
            }
            byName[k] = &values.value(at);
            ++at;
        }
        out.resize(m_names.size());
        for (qsizetype i = 0; i < m_names.size(); ++i)
            out[i] = byName[m_placeOf.at(i)];
        return true;
    }

private:
    QStringList m_names;    // at each place, without the colon
    QStringList m_distinct; // sorted as StatementValues keeps its names
    QList<qsizetype> m_placeOf;
};

// The SQLite statement belongs to a query prepared by the Qt driver, which
// finalizes it when the connection closes (a statement of our own would keep
// the file from closing); it is run here without the driver.
class SqliteStatement final : public NativeStatement
{
public:
    SqliteStatement(const QSqlDatabase& db, const QString& sql) : NativeStatement(db.driver()), m_owner(db)
    {
        setQuery(sql);
        setForwardOnly(true);
        setNumericalPrecisionPolicy(QSql::HighPrecision);
    }
    ~SqliteStatement() override { detachFromResultSet(); }

    // False when the driver could not prepare it; lastError() says why.
    bool prepareStatement()
    {
        m_stmt = nullptr;
        if (!m_owner.prepare(lastQuery())) {
            setLastError(m_owner.lastError());
            return false;
        }
        m_stmt = currentStatement();
        QStringList names;
        const int count = m_stmt ? sqlite3_bind_parameter_count(m_stmt) : 0;
        for (int i = 1; i <= count; ++i) {
            const char* name = sqlite3_bind_parameter_name(m_stmt, i);
            names.append(name && name[0] ? QString::fromUtf8(name + 1) : QString());
        }
        m_parameters.setNames(names);
        return m_stmt != nullptr;
    }

    // A write transaction here begins at once (BEGIN IMMEDIATE takes the lock): never pending.
    bool run(const StatementValues& values, bool& /*beginPending*/) override
    {
        if (!m_stmt || currentStatement() != m_stmt) {
            // The connection was closed (and maybe opened again) since.
            if (!m_owner.driver() || !m_owner.driver()->isOpen() || !prepareStatement())
                return false;
        }
        sqlite3_reset(m_stmt); // the statement is the driver's current one, checked above
        setActive(false);
        QVarLengthArray<const QVariant*, 16> bound;
        QString missing;
        const bool complete = m_parameters.match(values, bound, missing);
        setAt(QSql::BeforeFirstRow);
        clearLastError();
        if (!complete)
            failed(missingValueError(missing));
        // Bound text points into these copies (sharing the callers' text) until the next run.
        m_bound.clear();
        for (const QVariant* value : bound)
            m_bound.append(*value);
        for (qsizetype i = 0; i < m_bound.size(); ++i) {
            const QVariant& value = m_bound[i];
            const bool null = isNullValue(value);
            // A type bound here differently from the driver takes the driver's path;
            // the values bound so far are bound again before this statement runs.
            if (!null && !bindable(value.typeId()))
                return false;
            const int rc = null ? sqlite3_bind_null(m_stmt, int(i + 1)) : bind(int(i + 1), value);
            if (rc != SQLITE_OK)
                failed(error(QT_TRANSLATE_NOOP("QSQLiteResult", "Unable to bind parameters"),
                             QSqlError::StatementError, rc));
        }
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            failed(stepError(rc));
        m_firstRow = rc == SQLITE_ROW;
        if (!m_firstRow)
            sqlite3_reset(m_stmt); // a finished read holds no snapshot
        setSelect(sqlite3_column_count(m_stmt) > 0);
        setActive(true);
        return true;
    }

protected:
    bool fetch(int i) override
    {
        if (!isActive() || i < 0 || i < at() || at() == QSql::AfterLastRow)
            return false;
        while (at() < i) {
            if (at() == QSql::BeforeFirstRow) {
                if (!m_firstRow)
                    return false;
                setAt(0);
                continue;
            }
            const int rc = sqlite3_step(m_stmt);
            if (rc == SQLITE_ROW) {
                setAt(at() + 1);
                continue;
            }
            if (rc == SQLITE_DONE)
                sqlite3_reset(m_stmt);
            else
                setLastError(stepError(rc));
            setAt(QSql::AfterLastRow);
            return false;
        }
        return true;
    }

    QVariant data(int column) override
    {
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return qlonglong(sqlite3_column_int64(m_stmt, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_stmt, column);
        case SQLITE_NULL:
            return QVariant(QMetaType::fromType<QString>());
        case SQLITE_BLOB:
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_stmt, column)),
                              sqlite3_column_bytes(m_stmt, column));
        default:
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column)),
                                     sqlite3_column_bytes(m_stmt, column));
        }
    }
    bool isNull(int column) override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    int size() override { return -1; }
    int numRowsAffected() override { return m_stmt ? sqlite3_changes(sqlite3_db_handle(m_stmt)) : -1; }
    QVariant lastInsertId() const override
    {
        return m_stmt ? QVariant(qlonglong(sqlite3_last_insert_rowid(sqlite3_db_handle(m_stmt))))
                      : QVariant();
    }
    void detachFromResultSet() override
    {
        if (m_stmt && currentStatement() == m_stmt)
            sqlite3_reset(m_stmt);
    }

private:
    static bool bindable(int type)
    {
        switch (type) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::QString:
            return true;
        default:
            return false;
        }
    }

    int bind(int index, const QVariant& value)
    {
        switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
            return sqlite3_bind_int(m_stmt, index, value.toInt());
        case QMetaType::UInt:
        case QMetaType::LongLong:
            return sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        case QMetaType::Double:
            return sqlite3_bind_double(m_stmt, index, value.toDouble());
        default: {
            const QString* text = static_cast<const QString*>(value.constData());
            return sqlite3_bind_text16(m_stmt, index, text->utf16(), int(text->size() * sizeof(QChar)),
                                       SQLITE_STATIC);
        }
        }
    }

    sqlite3_stmt* currentStatement() const
    {
        return m_owner.result() ? handleOf<sqlite3_stmt>(m_owner.result()->handle(), "sqlite3_stmt*")
                                : nullptr;
    }

    // As the driver reports a failed step: a generic error's real code comes from the reset.
    QSqlError stepError(int rc)
    {
        const QString message = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt)));
        const int reset = sqlite3_reset(m_stmt);
        if ((rc & 0xff) == SQLITE_ERROR || (rc & 0xff) == SQLITE_CONSTRAINT)
            return error(QT_TRANSLATE_NOOP("QSQLiteResult", "Unable to fetch row"),
                         QSqlError::ConnectionError, reset);
        return QSqlError(QCoreApplication::translate("QSQLiteResult", "Unable to fetch row"), message,
                         QSqlError::ConnectionError, QString::number(rc));
    }

    QSqlError error(const char* what, QSqlError::ErrorType type, int rc) const
    {
        return QSqlError(QCoreApplication::translate("QSQLiteResult", what),
                         QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_stmt))), type,
                         QString::number(rc));
    }

    QSqlQuery m_owner;
    sqlite3_stmt* m_stmt = nullptr;
    ParameterValues m_parameters; // of places 1..n
    QVarLengthArray<QVariant, 16> m_bound;
    bool m_firstRow = false;
};

bool isNameCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// ":name" → "$n" outside quotes, each occurrence its own parameter as the Qt
// driver does, so every occurrence keeps the type its place gives it.
QByteArray positionalSql(const QString& sql, QStringList& names)
{
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            out += c;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
            continue;
        }
        if (c == u':' && (i == 0 || sql.at(i - 1) != u':') && i + 1 < sql.size() &&
            isNameCharacter(sql.at(i + 1))) {
            qsizetype end = i + 1;
            while (end < sql.size() && isNameCharacter(sql.at(end)))
                ++end;
            names.append(sql.mid(i + 1, end - i - 1));
            out += u'$' + QString::number(names.size());
            i = end - 1;
            continue;
        }
        out += c;
    }
    return out.toUtf8();
}

// libpq as the server engine's Qt driver loaded it: the very library that
// made the connection, and nothing to load at start-up for a program that
// never meets the server.
#define KAVURO_LIBPQ_FUNCTIONS(F)                                                                            \
    F(PQstatus)                                                                                              \
    F(PQtransactionStatus)                                                                                   \
    F(PQsocket)                                                                                              \
    F(PQconsumeInput)                                                                                        \
    F(PQbackendPID)                                                                                          \
    F(PQprepare)                                                                                             \
    F(PQexecPrepared)                                                                                        \
    F(PQresultStatus)                                                                                        \
    F(PQresultErrorField)                                                                                    \
    F(PQerrorMessage)                                                                                        \
    F(PQclear)                                                                                               \
    F(PQntuples)                                                                                             \
    F(PQftype)                                                                                               \
    F(PQgetisnull)                                                                                           \
    F(PQgetvalue)                                                                                            \
    F(PQcmdTuples)                                                                                           \
    F(PQunescapeBytea)                                                                                       \
    F(PQfreemem)

// Pipelines (libpq 14 and later): without them BEGIN goes on its own.
#define KAVURO_LIBPQ_PIPELINE_FUNCTIONS(F)                                                                   \
    F(PQenterPipelineMode)                                                                                   \
    F(PQexitPipelineMode)                                                                                    \
    F(PQpipelineSync)                                                                                        \
    F(PQsendQueryParams)                                                                                     \
    F(PQsendQueryPrepared)                                                                                   \
    F(PQgetResult)

struct Libpq
{
#define KAVURO_LIBPQ_FIELD(name) decltype(&::name) name = nullptr;
    KAVURO_LIBPQ_FUNCTIONS(KAVURO_LIBPQ_FIELD)
    KAVURO_LIBPQ_PIPELINE_FUNCTIONS(KAVURO_LIBPQ_FIELD)
#undef KAVURO_LIBPQ_FIELD
    bool pipelines = false;

    // Nothing until the driver has loaded the library.
    static const Libpq* loaded()
    {
        static Libpq lib;
        static bool ready = false;
        if (ready)
            return &lib;
        void* handle = ::dlopen("libpq.so.5", RTLD_LAZY | RTLD_NOLOAD);
        if (!handle)
            return nullptr;
        bool all = true;
#define KAVURO_LIBPQ_RESOLVE(name)                                                                           \
    lib.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                                  \
    all = all && lib.name;
        KAVURO_LIBPQ_FUNCTIONS(KAVURO_LIBPQ_RESOLVE)
        ready = all;
        KAVURO_LIBPQ_PIPELINE_FUNCTIONS(KAVURO_LIBPQ_RESOLVE)
#undef KAVURO_LIBPQ_RESOLVE
        lib.pipelines = all;
        return ready ? &lib : nullptr;
    }
};

// Type numbers of the server's catalogue.
enum Oid : unsigned
{
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kTimeTz = 1266,
    kNumeric = 1700,
};

QMetaType metaTypeOf(unsigned oid)
{
    switch (oid) {
    case kBool:
        return QMetaType::fromType<bool>();
    case kInt8:
        return QMetaType::fromType<qlonglong>();
    case kInt2:
    case kInt4:
    case kOid:
        return QMetaType::fromType<int>();
    case kNumeric:
    case kFloat4:
    case kFloat8:
        return QMetaType::fromType<double>();
    case kDate:
        return QMetaType::fromType<QDate>();
    case kTime:
    case kTimeTz:
        return QMetaType::fromType<QTime>();
    case kTimestamp:
    case kTimestampTz:
        return QMetaType::fromType<QDateTime>();
    case kBytea:
        return QMetaType::fromType<QByteArray>();
    default:
        return QMetaType::fromType<QString>();
    }
}

// Values go as text parameters of a statement prepared once on the server;
// the Qt driver would write them into "EXECUTE name(…)" as SQL literals.
class PostgresStatement final : public NativeStatement
{
public:
    PostgresStatement(const QSqlDatabase& db, QByteArray name, const QString& sql, const Libpq& pq)
        : NativeStatement(db.driver()), m_pq(pq), m_name(std::move(name))
    {
        setQuery(sql);
        setForwardOnly(false);
        setNumericalPrecisionPolicy(QSql::HighPrecision);
        QStringList names;
        m_text = positionalSql(sql, names);
        m_parameters.setNames(names);
    }
    ~PostgresStatement() override { clearResult(); }

    // Nulls as null parameters, the rest as text; a type sent here differently
    // from the driver takes the driver's path (false). The texts one after
    // another in one buffer, each ended by a NUL.
    static bool writeParameters(const QVarLengthArray<const QVariant*, 16>& bound, QVarLengthArray<char, 512>& texts,
                                QVarLengthArray<const char*, 16>& params)
    {
        QVarLengthArray<qsizetype, 16> starts(bound.size());
        for (qsizetype i = 0; i < bound.size(); ++i) {
            starts[i] = -1;
            if (isNullValue(*bound[i]))
                continue;
            if (!sendable(bound[i]->typeId()))
                return false;
            starts[i] = texts.size();
            appendText(texts, *bound[i]);
            texts.append('\0');
        }
        params.resize(bound.size());
        for (qsizetype i = 0; i < bound.size(); ++i)
            params[i] = starts[i] < 0 ? nullptr : texts.constData() + starts[i];
        return true;
    }

    // A statement lives as long as its server session.
    void prepareOnSession(PGconn* conn)
    {
        if (conn == m_conn && m_pq.PQbackendPID(conn) == m_backend)
            return;
        PGresult* prepared = m_pq.PQprepare(conn, m_name.constData(), m_text.constData(), 0, nullptr);
        if (m_pq.PQresultStatus(prepared) != PGRES_COMMAND_OK) {
            const QSqlError e = error(conn, "Unable to prepare statement", prepared);
            m_pq.PQclear(prepared);
            failed(e);
        }
        m_pq.PQclear(prepared);
        m_conn = conn;
        m_backend = m_pq.PQbackendPID(conn);
    }

    bool run(const StatementValues& values, bool& beginPending) override
    {
        PGconn* conn = driver() ? handleOf<PGconn>(driver()->handle(), "pg_conn*") : nullptr;
        if (!conn || m_pq.PQstatus(conn) != CONNECTION_OK)
            return false;
        QVarLengthArray<const QVariant*, 16> bound;
        QString missing;
        const bool complete = m_parameters.match(values, bound, missing);
        QVarLengthArray<char, 512> texts;
        QVarLengthArray<const char*, 16> params;
        if (!writeParameters(bound, texts, params))
            return false;
        clearResult();
        setActive(false);
        setAt(QSql::BeforeFirstRow);
        clearLastError();
        prepareOnSession(conn);
        if (!complete)
            failed(missingValueError(missing));
        if (beginPending) {
            // Not idle (it always is between statements here): the driver's path sends BEGIN first.
            if (!m_pq.pipelines || !m_pq.PQenterPipelineMode(conn))
                return false;
            beginPending = false;
            if (const auto beginFailed = execAfterBegin(conn, params)) {
                clearResult();
                failed(*beginFailed);
            }
        } else {
            m_result = m_pq.PQexecPrepared(conn, m_name.constData(), int(params.size()), params.data(),
                                           nullptr, nullptr, 0);
        }
        const ExecStatusType status = m_pq.PQresultStatus(m_result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const QSqlError e = error(conn, "Unable to create query", m_result);
            clearResult();
            failed(e);
        }
        setSelect(status == PGRES_TUPLES_OK);
        setActive(true);
        return true;
    }

protected:
    bool fetch(int i) override
    {
        if (!isActive() || !m_result || i < 0 || i >= m_pq.PQntuples(m_result))
            return false;
        setAt(i);
        return true;
    }

    QVariant data(int column) override
    {
        const unsigned oid = m_pq.PQftype(m_result, column);
        const QMetaType type = metaTypeOf(oid);
        if (m_pq.PQgetisnull(m_result, at(), column))
            return QVariant(type, nullptr);
        const char* value = m_pq.PQgetvalue(m_result, at(), column);
        switch (type.id()) {
        case QMetaType::Bool:
            return value[0] == 't';
        case QMetaType::LongLong:
            // The server writes whole numbers plainly; read them without copies.
            if (value[0] == '-')
                return wholeNumber<qlonglong>(value);
            return wholeNumber<qulonglong>(value);
        case QMetaType::Int:
            return wholeNumber<int>(value);
        case QMetaType::Double:
            // Exact: NUMERIC as its text.
            if (oid == kNumeric)
                return QString::fromLatin1(value);
            return QByteArray::fromRawData(value, qstrlen(value)).toDouble();
        case QMetaType::QDate:
            return QDate::fromString(QString::fromLatin1(value), Qt::ISODate);
        case QMetaType::QTime:
            return QTime::fromString(QString::fromLatin1(value), Qt::ISODate);
        case QMetaType::QDateTime:
            if (const auto plain = plainStoredDateTime(value))
                return *plain;
            return QDateTime::fromString(QString::fromLatin1(value), Qt::ISODate);
        case QMetaType::QByteArray: {
            size_t length = 0;
            unsigned char* bytes =
                m_pq.PQunescapeBytea(reinterpret_cast<const unsigned char*>(value), &length);
            QByteArray array(reinterpret_cast<const char*>(bytes), qsizetype(length));
            m_pq.PQfreemem(bytes);
            return array;
        }
        default:
            return QString::fromUtf8(value);
        }
    }
    bool isNull(int column) override { return m_pq.PQgetisnull(m_result, at(), column); }
    int size() override { return m_result ? m_pq.PQntuples(m_result) : -1; }
    int numRowsAffected() override { return m_result ? QByteArray(m_pq.PQcmdTuples(m_result)).toInt() : -1; }

private:
    static bool sendable(int type)
    {
        switch (type) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::QString:
            return true;
        default:
            return false;
        }
    }

    template <typename T> static void appendNumber(QVarLengthArray<char, 512>& out, T number)
    {
        char digits[24];
        const char* end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
        out.append(digits, end - digits);
    }

    // A value as the text the server reads.
    static void appendText(QVarLengthArray<char, 512>& out, const QVariant& value)
    {
        switch (value.typeId()) {
        case QMetaType::Bool:
            if (value.toBool())
                out.append("true", 4);
            else
                out.append("false", 5);
            return;
        case QMetaType::Int:
        case QMetaType::LongLong:
            return appendNumber(out, value.toLongLong());
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return appendNumber(out, value.toULongLong());
        case QMetaType::Double: {
            const QByteArray number =
                QByteArray::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
            out.append(number.constData(), number.size());
            return;
        }
        default:
            break;
        }
        // ASCII as it is (numbers, codes, most names); the rest through Qt's UTF-8 encoder.
        const QString& text = *static_cast<const QString*>(value.constData());
        const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
        const qsizetype start = out.size();
        out.resize(start + text.size());
        for (qsizetype k = 0; k < text.size(); ++k) {
            if (units[k] >= 0x80) {
                out.resize(start);
                const QByteArray utf8 = text.toUtf8();
                out.append(utf8.constData(), utf8.size());
                return;
            }
            out[start + k] = char(units[k]);
        }
    }

    // BEGIN and this statement sent together and answered together: one
    // round trip where there were two. The server runs them in order, so the
    // transaction is what it would be with BEGIN on its own (it takes its
    // snapshot at the first statement either way). Called in pipeline mode;
    // leaves it. The statement's result is left in m_result (null when the
    // connection failed); BEGIN's failure, if any, is returned.
    std::optional<QSqlError> execAfterBegin(PGconn* conn, const QVarLengthArray<const char*, 16>& params)
    {
        m_pq.PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0);
        m_pq.PQsendQueryPrepared(conn, m_name.constData(), int(params.size()), params.data(), nullptr,
                                 nullptr, 0);
        m_pq.PQpipelineSync(conn);
        // Each query's results end with a null; the sync ends the pipeline.
        PGresult* answers[2] = {nullptr, nullptr};
        int query = 0;
        bool ended = false; // the previous call ended a query's results
        for (;;) {
            PGresult* r = m_pq.PQgetResult(conn);
            if (!r) {
                if (ended) // nothing more will come: the connection failed
                    break;
                ended = true;
                ++query;
                continue;
            }
            ended = false;
            if (m_pq.PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
                m_pq.PQclear(r);
                break;
            }
            if (query < 2 && !answers[query])
                answers[query] = r;
            else
                m_pq.PQclear(r);
        }
        m_pq.PQexitPipelineMode(conn);
        m_result = answers[1];
        std::optional<QSqlError> beginFailed;
        if (m_pq.PQresultStatus(answers[0]) != PGRES_COMMAND_OK)
            beginFailed = error(conn, "Could not begin transaction", answers[0]);
        if (answers[0])
            m_pq.PQclear(answers[0]);
        return beginFailed;
    }

    // As the driver words it: the server's message and its SQLSTATE.
    QSqlError error(PGconn* conn, const char* what, const PGresult* result) const
    {
        QString message = QString::fromUtf8(m_pq.PQerrorMessage(conn));
        QString code;
        if (result) {
            code = QString::fromLatin1(m_pq.PQresultErrorField(result, PG_DIAG_SQLSTATE));
            message += u'(' + code + u')';
        }
        return QSqlError(QStringLiteral("QPSQL: ") + QCoreApplication::translate("QPSQLResult", what),
                         message, QSqlError::StatementError, code);
    }

    void clearResult()
    {
        if (m_result)
            m_pq.PQclear(m_result);
        m_result = nullptr;
    }

    const Libpq& m_pq;
    QByteArray m_name;
    QByteArray m_text;
    ParameterValues m_parameters; // of places $1..$n
    PGconn* m_conn = nullptr;
    int m_backend = 0;
    PGresult* m_result = nullptr;
};

} // namespace

QSqlError missingValueError(const QString& name)
{
    return QSqlError(QStringLiteral("Parameter count mismatch"), QStringLiteral("no value for :") + name,
                     QSqlError::StatementError);
}

bool NativeStatement::available(const QSqlDatabase& db)
{
    return sqliteHandle(db) || (postgresHandle(db) && Libpq::loaded());
}

bool NativeStatement::sendsBeginWithStatement(const QSqlDatabase& db)
{
    const Libpq* pq = postgresHandle(db) ? Libpq::loaded() : nullptr;
    return pq && pq->pipelines;
}

bool NativeStatement::connectionBroken(const QSqlDatabase& db)
{
    PGconn* conn = postgresHandle(db);
    const Libpq* pq = conn ? Libpq::loaded() : nullptr;
    return pq && pq->PQstatus(conn) == CONNECTION_BAD;
}

bool NativeStatement::sessionEnded(const QSqlDatabase& db)
{
    PGconn* conn = postgresHandle(db);
    const Libpq* pq = conn ? Libpq::loaded() : nullptr;
    if (!pq)
        return false;
    if (pq->PQstatus(conn) == CONNECTION_BAD)
        return true;
    // Between statements the server says nothing unless it ends the session
    // (a restart sends its notice, then closes): only then is there input.
    if (pq->PQtransactionStatus(conn) != PQTRANS_IDLE)
        return false;
    pollfd input{pq->PQsocket(conn), POLLIN, 0};
    if (input.fd < 0 || ::poll(&input, 1, 0) <= 0)
        return false;
    // The first read takes the notice, the second meets the closed socket.
    for (int read = 0; read < 2; ++read)
        if (!pq->PQconsumeInput(conn))
            return true;
    return pq->PQstatus(conn) == CONNECTION_BAD;
}

bool NativeStatement::syncWriteAheadLog(const QSqlDatabase& db)
{
    sqlite3* handle = sqliteHandle(db);
    if (!handle)
        return true;
    // SQLite's own handle of the log: the file it writes now, and its first
    // flush also makes the file's name in the folder durable.
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log ||
        !log->pMethods)
        return true; // not in WAL mode: a rollback-journal commit syncs the file itself
    return log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) == SQLITE_OK;
}

std::unique_ptr<QSqlQuery> NativeStatement::prepare(const QSqlDatabase& db, ConnectionState& state,
                                                    const QString& sql, NativeStatement** statement)
{
    *statement = nullptr;
    if (sqliteHandle(db)) {
        auto native = std::make_unique<SqliteStatement>(db, sql);
        if (!native->prepareStatement())
            throw AppError::fromSql(native->lastError());
        *statement = native.get();
        return std::make_unique<QSqlQuery>(native.release());
    }
    const Libpq* pq = postgresHandle(db) ? Libpq::loaded() : nullptr;
    if (pq) {
        auto native = std::make_unique<PostgresStatement>(db, state.nextStatementName(), sql, *pq);
        *statement = native.get();
        return std::make_unique<QSqlQuery>(native.release());
    }
    return nullptr;
}

bool NativeStatement::fetchLast()
{
    if (!isActive())
        return false;
    bool any = false;
    while (fetchNext())
        any = true;
    return any;
}

void NativeStatement::failed(const QSqlError& error)
{
    setLastError(error);
    setActive(false);
    setAt(QSql::AfterLastRow);
    throw AppError::fromSql(error);
}

} // namespace kavuro
