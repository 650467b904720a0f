#pragma once

#include "Database.h"
#include "ScriptedDialogs.h"
#include "SecretStore.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

namespace kavuro::test {

// A throw-away program folder with its own DBase.mdb and Kavuro.mdb.
class TempProgramFolder
{
public:
    TempProgramFolder();
    bool isValid() const { return m_dir.isValid(); }
    ProgramFolder folder() const { return ProgramFolder(m_dir.path()); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return folder().file(name); }

private:
    QTemporaryDir m_dir;
};

// The test PostgreSQL server that scripts/test starts (KAVURO_TEST_PG_* variables).
struct PgServer
{
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString adminDatabase;

    static std::optional<PgServer> fromEnvironment();
    QString hostAndPort() const { return QStringLiteral("%1:%2").arg(host).arg(port); }
};

// A fresh, empty PostgreSQL database created for one test and dropped after it.
class TempPgDatabase
{
public:
    explicit TempPgDatabase(const PgServer& server);
    ~TempPgDatabase();
    const QString& name() const { return m_name; }

private:
    void runAdmin(const QString& sql);
    PgServer m_server;
    QString m_name;
};

// What an EngineFixture opens: the main database (on the file engine the
// configuration database too), the main database and the configuration
// database whatever the engine, or only the configuration database.
enum class Opening
{
    Main,
    MainAndConfig,
    ConfigOnly
};

// One test body against both engines: a Database whose main connection is a
// fresh SQLite file or a fresh PostgreSQL database, with schema and seed rows.
// QSKIPs the server case when no test server is configured.
class EngineFixture
{
public:
    explicit EngineFixture(Engine engine, Opening opening = Opening::Main);
    ~EngineFixture();
    bool ready() const { return m_ready; }
    QString skipReason() const { return m_skipReason; }

    Database& database() { return *m_database; }
    QSqlDatabase main() const { return m_database->MainConnection(); }
    QSqlDatabase config() const { return m_database->ConfigConnection(); }
    const SqlDialect& dialect() const { return m_database->dialect(); }
    ScriptedDialogs& dialogs() { return *m_dialogs; }
    TempProgramFolder& folder() { return m_folder; }
    std::optional<PgServer> server() const { return m_server; }

private:
    bool openConfig();
    void openServer();

    TempProgramFolder m_folder;
    ScopedScriptedDialogs m_dialogs;
    SessionSecretStore m_secrets;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<TempPgDatabase> m_pg;
    std::optional<PgServer> m_server;
    bool m_ready = false;
    QString m_skipReason;
};

// Adds the two engine rows ("sqlite", "postgresql") to a data-driven test.
void addEngineRows();

// `seconds` before now, but not before today's midnight: a row a test lists
// under "today" stays on today when the test runs just after midnight.
QDateTime earlierToday(int seconds);

} // namespace kavuro::test

// Declares `fx` for the current engine row, skipping when it cannot run.
#define KAVURO_ENGINE_FIXTURE(fx)                                                                              \
    QFETCH_GLOBAL(kavuro::Engine, engine);                                                                     \
    kavuro::test::EngineFixture fx(engine);                                                                    \
    if (!fx.ready())                                                                                           \
        QSKIP(qPrintable(fx.skipReason()));
