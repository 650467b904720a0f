#include "Database.h"

#include "Errors.h"
#include "PasswordHash.h"
#include "Product.h"
#include "SecretStore.h"
#include "Sql.h"
#include "ConnectionState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSqlError>
#include <atomic>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDatabase, "kavuro.database")

namespace kavuro {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Unattended set-up (and tests) may give the administrator's first password.
const char* const kAdminPasswordVariable = "KAVURO_ADMIN_PASSWORD";

QString uniqueConnectionName(const char* role)
{
    static std::atomic<int> counter{0};
    return QStringLiteral("%1-%2").arg(QLatin1String(role)).arg(++counter);
}

// Settings that make a SQLite file safe for money and quick to read. No
// memory map here: the tills hand the write turn to one another all the
// time, and a mapped connection rebuilds its map whenever another process
// changed the file. Long reads map the file on their own connection.
const char* const kSqlitePragmas[] = {
    "PRAGMA journal_mode=WAL",  "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=OFF",
    "PRAGMA cache_size=-16000", "PRAGMA mmap_size=0",
};

ProviderError missingFile(const QString& path)
{
    return {QStringLiteral("3024"), QStringLiteral("No se encuentra el archivo de la base de datos: ") + path,
            QStringLiteral("SQLite"), QStringLiteral("3024"), QStringLiteral("0")};
}

ProviderError fromAppError(const AppError& e)
{
    return {QString::number(e.number()), e.description(), e.source(), QString(), QStringLiteral("0")};
}

// A file or folder this process may not write (mode, immutable flag or a
// read-only mount: access() answers for all of them, also for root).
bool unwritable(const QString& path)
{
    return ::access(QFile::encodeName(path).constData(), W_OK) != 0;
}

// SQLite says "unable to open" or "readonly" when the file or its folder
// (where the write-ahead log lives) cannot be written: say that plainly.
ProviderError explainUnwritable(const QString& path, ProviderError error)
{
    const QFileInfo file(path);
    if (!unwritable(path) && !unwritable(file.absolutePath()))
        return error;
    error.description =
        QStringLiteral(
            "La base de datos %1 es de solo lectura: Kavuro necesita escribir en el archivo y en su "
            "carpeta. %2")
            .arg(QDir::toNativeSeparators(file.absoluteFilePath()), error.description);
    return error;
}

void createOwnerOnlyFile(const QString& path)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.close();
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The server gives no SQLSTATE for a refused connection, only its text
// (English or Spanish, after the server's language): the state it stands for.
QString serverConnectionState(const QString& text)
{
    const QString t = text.toLower();
    const auto has = [&t](const char* part) { return t.contains(QLatin1String(part)); };
    if (has("password authentication failed") || has("no password supplied") || has("autentificaci") ||
        has("autenticaci"))
        return QStringLiteral("28P01");
    if (has("no pg_hba.conf entry") || (has("role \"") && has("does not exist")) || has("no existe el rol"))
        return QStringLiteral("28000");
    if ((has("database \"") && has("does not exist")) || has("no existe la base de datos"))
        return QStringLiteral("3D000");
    return QStringLiteral("08001");
}

} // namespace

ProviderError ProviderError::fromSql(const QSqlError& error, const QString& source)
{
    const AppError explained = AppError::fromSql(error);
    // The server reports a five-character SQLSTATE; SQLite a number of at most four digits.
    QString code = error.nativeErrorCode();
    if (code.isEmpty() && source == QLatin1String("PostgreSQL") && error.type() == QSqlError::ConnectionError)
        code = serverConnectionState(error.text());
    const bool isSqlState = code.size() == 5;
    const QString nativeError = isSqlState || code.isEmpty() ? QStringLiteral("0") : code;
    return {QString::number(explained.number()), explained.description(), source,
            isSqlState ? code : QString(), nativeError};
}

Database::Database(ProgramFolder folder, SecretStore& secrets, std::function<void()> endProgram)
    : m_folder(std::move(folder)), m_secrets(secrets), m_endProgram(std::move(endProgram)),
      m_configName(uniqueConnectionName("ConfigConnection")),
      m_mainName(uniqueConnectionName("MainConnection"))
{
}

Database::~Database()
{
    closeConnection(m_mainName);
    closeConnection(m_configName);
}

schema::MainSeed Database::defaultSeed() const
{
    schema::MainSeed seed;
    seed.backupPath = m_folder.file(QStringLiteral("Respaldo-Kavuro.mdb"));
    const QString adminPassword = qEnvironmentVariable(kAdminPasswordVariable);
    if (!adminPassword.isEmpty())
        seed.adminPasswordHash = password::hash(adminPassword);
    return seed;
}

void Database::prepareFirstStart()
{
    // The seed (a password hash among it) is only worked out when it is needed.
    if (!QFileInfo::exists(m_folder.ConfigDatabasePath()))
        prepareFirstStart(defaultSeed());
}

void Database::prepareFirstStart(const schema::MainSeed& seed)
{
    if (QFileInfo::exists(m_folder.ConfigDatabasePath()))
        return;
    const QString mainPath = m_folder.DefaultDatabasePath();
    if (!QFileInfo::exists(mainPath)) {
        const QString name = uniqueConnectionName("FirstStart");
        createOwnerOnlyFile(mainPath);
        if (!openSqlite(name, mainPath))
            throw AppError(1, providerErrorsText(m_lastErrors), ownErrorSource());
        schema::createMain(QSqlDatabase::database(name, false), SqlDialect::of(Engine::Sqlite), seed);
        closeConnection(name);
    }
    createConfigFile();
    qCInfo(lcDatabase) << "created the databases of a new program folder in" << m_folder.path();
}

void Database::prepareConfigOnly()
{
    if (QFileInfo::exists(m_folder.ConfigDatabasePath()))
        return;
    createConfigFile();
    qCInfo(lcDatabase) << "created the configuration of a server PC in" << m_folder.path();
}

void Database::createConfigFile()
{
    const QString configPath = m_folder.ConfigDatabasePath();
    const QString name = uniqueConnectionName("FirstStart");
    createOwnerOnlyFile(configPath);
    if (!openSqlite(name, configPath))
        throw AppError(1, providerErrorsText(m_lastErrors), ownErrorSource());
    // The file's path stays in the row even for a server: the connection
    // screen requires one, and it is where a later local choice would point.
    schema::createConfig(QSqlDatabase::database(name, false), m_folder.DefaultDatabasePath());
    closeConnection(name);
}

void Database::discardConfig()
{
    closeConnection(m_configName);
    const QString configPath = m_folder.ConfigDatabasePath();
    for (const char* companion : {"", "-wal", "-shm", "-journal"})
        QFile::remove(configPath + QLatin1String(companion));
}

bool Database::unattendedSetUp()
{
    return !qEnvironmentVariableIsEmpty(kAdminPasswordVariable);
}

bool Database::openSqlite(const QString& connection, const QString& path)
{
    if (!QFileInfo(path).isFile())
        return failWith(connection, {missingFile(path)});
    const std::optional<ProviderError> error = [&]() -> std::optional<ProviderError> {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open())
            return ProviderError::fromSql(db.lastError(), QStringLiteral("SQLite"));
        try {
            for (const char* pragma : kSqlitePragmas)
                runSql(db, QLatin1String(pragma));
        } catch (const AppError& e) {
            return fromAppError(e);
        }
        return std::nullopt;
    }();
    // The connection is only removed once no handle to it is left.
    if (error)
        return failWith(connection, {explainUnwritable(path, *error)});
    ConnectionState::of(QSqlDatabase::database(connection, false));
    return true;
}

bool Database::failWith(const QString& connection, const QList<ProviderError>& errors)
{
    m_lastErrors = errors;
    closeConnection(connection);
    return false;
}

void Database::closeConnection(const QString& name)
{
    if (!QSqlDatabase::contains(name))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        // Its statements, lock file and the rest go before the connection does.
        ConnectionState::drop(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool Database::OpenConfigDatabase()
{
    if (openSqlite(m_configName, m_folder.ConfigDatabasePath())) {
        try {
            scalar(ConfigConnection(), QStringLiteral("SELECT COUNT(*) FROM BASEDATOS"));
            return true;
        } catch (const AppError& e) {
            failWith(m_configName, {fromAppError(e)});
        }
    }
    return false;
}

ChoiceRead Database::readDatabaseChoice()
{
    ChoiceRead read;
    try {
        read.choice = config().readChoice();
    } catch (const AppError& e) {
        read.errors = {fromAppError(e)};
        return read;
    }
    if (read.choice)
        m_engine = read.choice->SQLSERVER ? Engine::Postgres : Engine::Sqlite;
    return read;
}

std::optional<DatabaseChoice> Database::chosenFileRow()
{
    // A row without the ACCESS flag (both flags off) is a failed connection.
    return configRow(&ConfigStore::accessRow);
}

std::optional<DatabaseChoice> Database::chosenServerRow()
{
    return configRow(&ConfigStore::postgresRow);
}

ServerOpen Database::openChosenServer(const DatabaseChoice& row, const QString& password)
{
    if (openMainServer(row.SQLDB, row.SQLCATALOG, row.SQLUSER, password))
        return ServerOpen::Opened;
    if (serverRefusedLogin())
        return ServerOpen::LoginRefused;
    return databaseNotFound() ? ServerOpen::NotFound : ServerOpen::Failed;
}

bool Database::serverRefusedLogin() const
{
    const QString state = m_lastErrors.isEmpty() ? QString() : m_lastErrors.front().sqlState;
    return state == QLatin1String("28P01") || state == QLatin1String("28000");
}

bool Database::databaseNotFound() const
{
    return !m_lastErrors.isEmpty() && m_lastErrors.front().sqlState == QLatin1String("3D000");
}

std::optional<DatabaseChoice> Database::configRow(std::optional<DatabaseChoice> (ConfigStore::*read)() const)
{
    try {
        return (config().*read)();
    } catch (const AppError& e) {
        m_lastErrors = {fromAppError(e)};
        return std::nullopt;
    }
}

QList<ProviderError> Database::relocationErrors() const
{
    // Say why first when the file is there but could not be opened.
    if (!m_lastErrors.isEmpty() && m_lastErrors.front().number != QLatin1String("3024"))
        return m_lastErrors;
    return {};
}

void Database::relocateToDefault()
{
    try {
        config().writeAccessPath(m_folder.DefaultDatabasePath());
    } catch (const AppError& e) {
        m_lastErrors = {fromAppError(e)};
    }
}

std::optional<QString> Database::storedServerPassword(const DatabaseChoice& row)
{
    const QString key = serverSecretKey(row);
    std::optional<QString> password = m_secrets.read(key);
    if (!row.SQLPASS.isEmpty()) {
        // A password typed into the table by hand moves to the credential
        // store, and leaves the table once the store holds one.
        if (!password && m_secrets.write(key, row.SQLPASS))
            password = row.SQLPASS;
        if (password)
            clearHandTypedPassword();
        else
            return row.SQLPASS;
    }
    return password;
}

void Database::clearHandTypedPassword()
{
    try {
        config().clearStoredServerPassword();
    } catch (const AppError& e) {
        // DBase.mdb is busy: a later start clears it.
        qCWarning(lcDatabase) << "the hand-typed server password stays in DBase.mdb for now:"
                              << e.description();
    }
}

void Database::rememberServerPassword(const DatabaseChoice& row, const QString& password)
{
    m_secrets.write(serverSecretKey(row), password);
}

bool Database::openMainFile(const QString& path)
{
    closeConnection(m_mainName);
    m_engine = Engine::Sqlite;
    if (!openSqlite(m_mainName, path))
        return false;
    return finishMainOpen();
}

bool Database::openMainServer(const QString& hostAndPort, const QString& catalog, const QString& user,
                              const QString& password)
{
    closeConnection(m_mainName);
    m_engine = Engine::Postgres;
    const std::optional<ProviderError> error = [&]() -> std::optional<ProviderError> {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_mainName);
        const int colon = hostAndPort.lastIndexOf(u':');
        db.setHostName(colon > 0 ? hostAndPort.left(colon) : hostAndPort);
        if (colon > 0)
            db.setPort(hostAndPort.mid(colon + 1).toInt());
        db.setDatabaseName(catalog);
        db.setUserName(user);
        db.setPassword(password);
        // A row another session keeps locked is waited for as long as a
        // SQLite file's lock (5 s), then reported, rather than for ever.
        db.setConnectOptions(QStringLiteral("connect_timeout=10;options='-c lock_timeout=5000'"));
        if (!db.open())
            return ProviderError::fromSql(db.lastError(), QStringLiteral("PostgreSQL"));
        return std::nullopt;
    }();
    if (error)
        return failWith(m_mainName, {*error});
    ConnectionState::of(MainConnection());
    return finishMainOpen();
}

bool Database::finishMainOpen()
{
    try {
        schema::ensureMain(MainConnection(), dialect(), [this] { return defaultSeed(); });
    } catch (const AppError& e) {
        return failWith(m_mainName, {fromAppError(e)});
    }
    m_lastErrors.clear();
    m_mainConnected = true;
    qCInfo(lcDatabase) << "connected to the main database," << DatabaseEngine();
    return true;
}

void Database::CloseConfigDatabase()
{
    closeConnection(m_configName);
}

void Database::ShutDownDatabase()
{
    m_programEnding = true;
    closeConnection(m_mainName);
    if (m_endProgram)
        m_endProgram();
    else
        QCoreApplication::exit(0);
}

QString Database::providerErrorsText(const QList<ProviderError>& errors)
{
    QString text;
    for (const ProviderError& e : errors) {
        text += QStringLiteral("Error #: ") + e.number + kCrLf;
        text += QStringLiteral("Description: ") + e.description + kCrLf;
        text += QStringLiteral("Source: ") + e.source + kCrLf;
        text += QStringLiteral("SQL State: ") + e.sqlState + kCrLf;
        text += QStringLiteral("Native Error: ") + e.nativeError + kCrLf;
        text += kCrLf;
    }
    return text;
}

QSqlDatabase Database::ConfigConnection() const
{
    return QSqlDatabase::database(m_configName, false);
}

QSqlDatabase Database::MainConnection() const
{
    return QSqlDatabase::database(m_mainName, false);
}

} // namespace kavuro
