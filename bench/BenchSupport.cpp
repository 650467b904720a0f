#include "BenchSupport.h"

#include "ScriptedDialogs.h"
#include "SecretStore.h"
#include "Sql.h"
#include "TestDatabases.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace kavuro::bench {

namespace {

constexpr int kRounds = 6;

struct Sample
{
    std::vector<double> micros;
    double median()
    {
        std::sort(micros.begin(), micros.end());
        return micros.empty() ? 0 : micros[micros.size() / 2];
    }
};

void timeRound(const Operation& op, int first, int count, Sample& sample)
{
    QElapsedTimer timer;
    for (int i = first; i < first + count; ++i) {
        timer.start();
        op(i);
        sample.micros.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
}

void seedCards(const QSqlDatabase& db, const SqlDialect& dialect)
{
    TransactionGuard tx(db, dialect);
    for (int i = 0; i < kCards; ++i)
        runPrepared(db, QStringLiteral("INSERT INTO Card (CardSerial, FirstName, LastName) VALUES (:s, 'Ana', 'Ruiz')"),
                    {{QStringLiteral("s"), cardSerial(i)}});
    tx.commit();
}

} // namespace

std::string positional(const QString& sql, bool dollar)
{
    QString out;
    int n = 0;
    for (int i = 0; i < sql.size(); ++i) {
        if (sql[i] == u':' && i + 1 < sql.size() && sql[i + 1].isLetter()) {
            while (i + 1 < sql.size() && (sql[i + 1].isLetterOrNumber() || sql[i + 1] == u'_'))
                ++i;
            out += dollar ? QStringLiteral("$%1").arg(++n) : QStringLiteral("?");
        } else {
            out += sql[i];
        }
    }
    return out.toStdString();
}

QString cardSerial(int i)
{
    return QStringLiteral("CARD%1").arg(i % kCards, 6, 10, QLatin1Char('0'));
}

void compare(const char* engine, const Operation& kavuro, const Operation& raw, int operations)
{
    Sample k, r;
    const int perRound = std::max(1, operations / kRounds);
    for (int round = 0; round < kRounds; ++round) { // alternate so drift hits both alike
        timeRound(kavuro, round * 2 * perRound, perRound, k);
        timeRound(raw, (round * 2 + 1) * perRound, perRound, r);
    }
    const double km = k.median(), rm = r.median();
    std::printf("%-10s  kavuro %8.1f us  raw %8.1f us  ratio kavuro/raw %.2f  (%d ops each, median)\n", engine, km,
                rm, km / rm, perRound * kRounds);
}

sqlite3* openRawSqlite(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_busy_timeout(db, 5000);
    for (const char* p : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA cache_size=-16000",
                          "PRAGMA mmap_size=268435456"})
        sqlite3_exec(db, p, nullptr, nullptr, nullptr);
    return db;
}

pg_conn* connectRawPostgres(const QString& catalog)
{
    const auto server = test::PgServer::fromEnvironment();
    const QString info = QStringLiteral("host=%1 port=%2 user=%3 password=%4 dbname=%5")
                             .arg(server->host)
                             .arg(server->port)
                             .arg(server->user, server->password, catalog);
    PGconn* conn = PQconnectdb(info.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
        std::exit(1);
    }
    return conn;
}

void check(pg_conn* conn, void* result)
{
    auto* r = static_cast<PGresult*>(result);
    const auto status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
        std::exit(1);
    }
    PQclear(r);
}

void onEachEngine(const std::function<void(const char*, Database&, const QString&)>& body)
{
    test::ScriptedDialogs dialogs;
    SessionSecretStore secrets;
    {
        QTemporaryDir dir;
        Database db(ProgramFolder(dir.path()), dialogs, secrets);
        db.prepareFirstStart({});
        const QString path = dir.filePath(QStringLiteral("Kavuro.mdb"));
        if (!db.openMainFile(path))
            std::exit(1);
        seedCards(db.MainConnection(), db.dialect());
        body("SQLite", db, path);
    }
    const auto server = test::PgServer::fromEnvironment();
    if (!server) {
        std::printf("PostgreSQL  skipped: set KAVURO_TEST_PG_* (scripts/lib/pg-server.sh)\n");
        return;
    }
    test::TempPgDatabase catalog(*server);
    Database db(ProgramFolder(QDir::tempPath()), dialogs, secrets);
    if (!db.openMainServer(server->hostAndPort(), catalog.name(), server->user, server->password))
        std::exit(1);
    seedCards(db.MainConnection(), db.dialect());
    body("PostgreSQL", db, catalog.name());
}

} // namespace kavuro::bench
