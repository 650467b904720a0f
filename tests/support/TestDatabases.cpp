/*
 * Builds throw-away storage for each test: a temporary program folder and, when the environment
 * names a server, a PostgreSQL database created for the test and dropped afterwards. EngineFixture
 * opens the program's Database on these, according to the Engine and the Opening. It keeps ready()
 * and a skip reason instead of failing. Its destructor closes connections before the server
 * database is dropped.
 */
#include "TestDatabases.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>
#include <algorithm>

namespace kavuro::test {

namespace {

QString adminConnectionName()
{
    // The connection name is fixed, so each runAdmin call creates and removes its own connection.
    return QStringLiteral("kavuro-test-admin");
}

} // namespace

// QTemporaryDir replaces the XXXXXX with random characters and by default removes the folder when
// destroyed.
TempProgramFolder::TempProgramFolder() : m_dir(QDir::tempPath() + QStringLiteral("/kavuro-test-XXXXXX")) {}

std::optional<PgServer> PgServer::fromEnvironment()
{
    // An empty host means no server. An unset port reads as 0, and the admin database defaults to
    // "postgres".
    const QString host = qEnvironmentVariable("KAVURO_TEST_PG_HOST");
    if (host.isEmpty())
        return std::nullopt;
    PgServer server;
    server.host = host;
    server.port = qEnvironmentVariableIntValue("KAVURO_TEST_PG_PORT");
    server.user = qEnvironmentVariable("KAVURO_TEST_PG_USER");
    server.password = qEnvironmentVariable("KAVURO_TEST_PG_PASSWORD");
    server.adminDatabase = qEnvironmentVariable("KAVURO_TEST_PG_DATABASE", QStringLiteral("postgres"));
    return server;
}

TempPgDatabase::TempPgDatabase(const PgServer& server) : m_server(server)
{
    // Id128 gives 32 lowercase hex digits; the first 16 after "kv_" make a name that can be used
    // unquoted in CREATE DATABASE.
    m_name = QStringLiteral("kv_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    runAdmin(QStringLiteral("CREATE DATABASE %1").arg(m_name));
}

TempPgDatabase::~TempPgDatabase()
{
    // WITH (FORCE) ends any sessions still connected, so the drop is not refused.
    runAdmin(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
}

void TempPgDatabase::runAdmin(const QString& sql)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), adminConnectionName());
        db.setHostName(m_server.host);
        db.setPort(m_server.port);
        db.setUserName(m_server.user);
        db.setPassword(m_server.password);
        db.setDatabaseName(m_server.adminDatabase);
        // Failures here only warn; nothing reports them to the caller.
        if (!db.open())
            qWarning() << "test server:" << db.lastError().text();
        QSqlQuery query(db);
        if (!query.exec(sql))
            qWarning() << "test server:" << sql << query.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(adminConnectionName());
}

EngineFixture::EngineFixture(Engine engine, Opening opening)
{
    // Database is given the folder and the secrets store, which are declared before it and so are
    // already constructed.
    m_database = std::make_unique<Database>(m_folder.folder(), m_secrets);
    // ConfigOnly ignores the engine.
    if (opening == Opening::ConfigOnly) {
        m_ready = openConfig();
        return;
    }
    if (engine == Engine::Sqlite) {
        // The && stops the main file from being opened when the configuration database fails.
        m_ready = openConfig() && m_database->openMainFile(m_folder.file(QStringLiteral("Kavuro.mdb")));
        if (!m_ready)
            m_skipReason = Database::providerErrorsText(m_database->lastErrors());
        return;
    }
    // Main opens only the server database; MainAndConfig also opens the configuration database
    // once the server one is ready.
    openServer();
    if (m_ready && opening == Opening::MainAndConfig)
        m_ready = openConfig();
}

bool EngineFixture::openConfig()
{
    // The first-start preparation runs before every configuration open.
    m_database->prepareFirstStart();
    if (m_database->OpenConfigDatabase())
        return true;
    m_skipReason = Database::providerErrorsText(m_database->lastErrors());
    return false;
}

void EngineFixture::openServer()
{
    m_server = PgServer::fromEnvironment();
    if (!m_server) {
        m_skipReason = QStringLiteral("no test PostgreSQL server (KAVURO_TEST_PG_HOST)");
        // A non-zero KAVURO_TEST_PG_REQUIRED turns the skip into an abort, so a run that needs the
        // server cannot pass by skipping.
        if (qEnvironmentVariableIntValue("KAVURO_TEST_PG_REQUIRED"))
            qFatal("the test PostgreSQL server is required but not configured");
        return;
    }
    m_pg = std::make_unique<TempPgDatabase>(*m_server);
    m_ready = m_database->openMainServer(m_server->hostAndPort(), m_pg->name(), m_server->user, m_server->password);
    if (!m_ready)
        m_skipReason = Database::providerErrorsText(m_database->lastErrors());
}

EngineFixture::~EngineFixture()
{
    // Members are destroyed in reverse order of declaration, which would drop m_pg before
    // m_database; the explicit resets reverse that.
    m_database.reset(); // closes the connection before the database is dropped
    m_pg.reset();
}

void addEngineRows()
{
    QTest::addColumn<Engine>("engine");
    // KAVURO_TEST_ENGINE limits the run to one row; any other value adds no rows.
    const QString only = qEnvironmentVariable("KAVURO_TEST_ENGINE");
    if (only.isEmpty() || only == QLatin1String("sqlite"))
        QTest::newRow("sqlite") << Engine::Sqlite;
    if (only.isEmpty() || only == QLatin1String("postgresql"))
        QTest::newRow("postgresql") << Engine::Postgres;
}

QDateTime earlierToday(int seconds)
{
    const QDateTime now = QDateTime::currentDateTime();
    // At 00:00:30 with seconds = 60, now minus 60 seconds is yesterday at 23:59:30, so midnight is
    // returned.
    return std::max(now.addSecs(-seconds), now.date().startOfDay());
}

} // namespace kavuro::test
