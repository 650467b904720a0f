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

// What reading the stored choice of the main database found: the row, or
// the errors that kept it from being read (neither when there is no row).
struct ChoiceRead
{
    std::optional<DatabaseChoice> choice;
    QList<ProviderError> errors;
};

// How opening the chosen server went.
enum class ServerOpen
{
    Opened,
    LoginRefused, // a matter of the password, not of the database's place
    NotFound,     // no such database there: it may have moved
    Failed,       // lastErrors says why
};

// The two connections of a run: ConfigConnection on DBase.mdb and
// MainConnection on the main database, with the steps that find the main
// database and recover when it moved. It asks nothing: each step reports
// what it found, and the start-up decides what to ask.
class Database
{
public:
    // endProgram ends the run once the databases are shut down (by default
    // the application's event loop is left).
    Database(ProgramFolder folder, SecretStore& secrets, std::function<void()> endProgram = {});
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

    // False with lastErrors when DBase.mdb cannot be opened or read.
    bool OpenConfigDatabase();
    // Reads the stored choice and takes its engine.
    ChoiceRead readDatabaseChoice();
    // The row of the chosen file or server; none when there is no such row
    // (a failure to read it is kept in lastErrors).
    std::optional<DatabaseChoice> chosenFileRow();
    std::optional<DatabaseChoice> chosenServerRow();
    // The server's password from the credential store (a password typed into
    // the table by hand moves there); none when it has to be asked for.
    std::optional<QString> storedServerPassword(const DatabaseChoice& row);
    // Keeps a typed password in the credential store.
    void rememberServerPassword(const DatabaseChoice& row, const QString& password);
    ServerOpen openChosenServer(const DatabaseChoice& row, const QString& password);
    // The errors worth showing before the relocation question: none when the
    // main file is simply missing.
    QList<ProviderError> relocationErrors() const;
    // Points the chosen file at this folder's default main database.
    void relocateToDefault();
    void CloseConfigDatabase();
    void ShutDownDatabase();

    static QString providerErrorsText(const QList<ProviderError>& errors);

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
    void clearHandTypedPassword();
    // What the last failed open of the server said.
    bool serverRefusedLogin() const;
    bool databaseNotFound() const;
    // Reads a BASEDATOS row; a failure is kept in lastErrors and reads as none.
    std::optional<DatabaseChoice> configRow(std::optional<DatabaseChoice> (ConfigStore::*read)() const);
    void closeConnection(const QString& name);

    ProgramFolder m_folder;
    SecretStore& m_secrets;
    std::function<void()> m_endProgram;
    QString m_configName;
    QString m_mainName;
    Engine m_engine = Engine::Sqlite;
    bool m_mainConnected = false;
    bool m_programEnding = false;
    QList<ProviderError> m_lastErrors;
};

} // namespace kavuro
