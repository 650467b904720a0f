#pragma once

#include "ConfigStore.h"
#include "ProgramFolder.h"
#include "Schema.h"
#include "SqlDialect.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace kavuro {

class Dialogs;
class SecretStore;

// One entry of the provider's error list, as the connection errors show it.
struct ProviderError
{
    QString number;
    QString description;
    QString source;
    QString sqlState;
    QString nativeError;

    static ProviderError fromSql(const QSqlError& error, const QString& source);
};

// The two connections of a run: ConfigConnection on DBase.mdb and
// MainConnection on the main database, with the start-up logic that finds
// the main database and recovers when it moved.
class Database
{
public:
    struct Hooks
    {
        std::function<void()> showConnectionScreen; // modal; may end the program
        std::function<void()> endProgram;
    };

    Database(ProgramFolder folder, Dialogs& dialogs, SecretStore& secrets, Hooks hooks = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Creates DBase.mdb, and Kavuro.mdb when it is missing too, on the first
    // start in a program folder. Does nothing when DBase.mdb exists.
    void prepareFirstStart();
    void prepareFirstStart(const schema::MainSeed& seed);
    schema::MainSeed defaultSeed() const;
    // The first start of a PC that works on the shop's server: DBase.mdb
    // only (its tills and where the main database is), no main file.
    void prepareConfigOnly();
    // Closes and deletes DBase.mdb: a server set-up abandoned on a first start.
    void discardConfig();
    // True when the administrator's first password comes from the
    // environment: an unattended set-up of a local database, nothing asked.
    static bool unattendedSetUp();

    bool OpenConfigDatabase();
    void ReadDatabaseChoice();
    bool connectSqliteFile();
    void connectPostgresServer();
    void CloseConfigDatabase();
    void ShutDownDatabase();

    static QString providerErrorsText(const QList<ProviderError>& errors);
    void ShowProviderErrors(const QList<ProviderError>& errors) const;

    QSqlDatabase ConfigConnection() const;
    QSqlDatabase MainConnection() const;
    Engine engine() const { return m_engine; }
    QString DatabaseEngine() const { return engineName(m_engine); }
    const SqlDialect& dialect() const { return SqlDialect::of(m_engine); }
    bool MainConnected() const { return m_mainConnected; }
    // Set once ShutDownDatabase ran: start-up must not go on to the log-in.
    bool programEnding() const { return m_programEnding; }
    const ProgramFolder& folder() const { return m_folder; }
    SecretStore& secrets() const { return m_secrets; }
    ConfigStore config() const { return ConfigStore(ConfigConnection()); }
    // The errors of the last failed open.
    const QList<ProviderError>& lastErrors() const { return m_lastErrors; }

    // Opens MainConnection on a SQLite file that must exist, creating the
    // schema in an empty file. False (with lastErrors) on failure.
    bool openMainFile(const QString& path);
    // Opens MainConnection on a PostgreSQL server ("host" or "host:port").
    bool openMainServer(const QString& hostAndPort, const QString& catalog, const QString& user,
                        const QString& password);

private:
    bool openSqlite(const QString& connection, const QString& path);
    void createConfigFile();
    bool finishMainOpen();
    bool failWith(const QString& connection, const QList<ProviderError>& errors);
    std::optional<QString> serverPassword(const DatabaseChoice& row);
    std::optional<QString> askServerPassword(const DatabaseChoice& row);
    void clearHandTypedPassword();
    // What the last failed open of the server said.
    bool serverRefusedLogin() const;
    bool databaseNotFound() const;
    bool askRelocation() const;
    // Reads a BASEDATOS row; a failure is kept in lastErrors and reads as none.
    std::optional<DatabaseChoice> configRow(std::optional<DatabaseChoice> (ConfigStore::*read)() const);
    // The relocation question: Yes stores the default path (true, try again);
    // No shows the connection screen (false).
    bool relocateToDefault();
    void showConnectionScreen() const;
    void closeConnection(const QString& name);

    ProgramFolder m_folder;
    Dialogs& m_dialogs;
    SecretStore& m_secrets;
    Hooks m_hooks;
    QString m_configName;
    QString m_mainName;
    Engine m_engine = Engine::Sqlite;
    bool m_mainConnected = false;
    bool m_programEnding = false;
    QList<ProviderError> m_lastErrors;
};

} // namespace kavuro
