/*
 * Creates and upgrades the main database from SQL scripts held as resources, and creates the
 * configuration database. ensureMain asks inspect what the database holds. It then either calls
 * createMain, which runs the base script and seed rows in one transaction and then the same
 * numbered steps an upgrade takes, or calls upgradeMain. upgradeMain runs each step file numbered
 * above the current version, up to kMainVersion, in its own transaction. The highest Version in
 * SchemaVersion is the state that every path reads and raises.
 */
#include "Schema.h"

#include "Errors.h"
#include "Product.h"
#include "Sql.h"

#include <QDir>
#include <QFile>
#include <QSqlRecord>

namespace kavuro::schema {

namespace {

// Splits a script into statements. Lines that are blank or start with "--" are dropped, and other
// lines are gathered until one ends in ';', which closes the statement with that ';' removed. A
// ';' in the middle of a line does not split, and text after the last ';' is dropped.
QStringList statementsOf(const QString& resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(1, QStringLiteral("No se encuentra el guion de la base de datos %1.").arg(resource),
                       ownErrorSource());
    QStringList statements;
    QString current;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(QLatin1String("--")) || trimmed.isEmpty())
            continue;
        current += line + u'\n';
        if (trimmed.endsWith(u';')) {
            statements << current.trimmed().chopped(1);
            current.clear();
        }
    }
    return statements;
}

// Compared without case because the server engine lists unquoted names in lowercase, so
// SchemaVersion is reported as schemaversion.
bool hasTable(const QSqlDatabase& db, const QString& name)
{
    const QStringList tables = db.tables(QSql::Tables);
    return std::any_of(tables.cbegin(), tables.cend(),
                       [&](const QString& t) { return t.compare(name, Qt::CaseInsensitive) == 0; });
}

void insertSetting(const QSqlDatabase& db, const QString& type, const QString& value)
{
    runSql(db, QStringLiteral("INSERT INTO Setting (SettingType, SettingValue) VALUES (:type, :value)"),
           {{QStringLiteral("type"), type}, {QStringLiteral("value"), value}});
}

// Seeds company row 1, the ETYPE and Backup settings, operator 1 'admin', and the version row.
void seedMain(const QSqlDatabase& db, const SqlDialect& dialect, const MainSeed& seed)
{
    runSql(db,
           QStringLiteral(
               "INSERT INTO Company (ID, CompanyName, PointAddPer, PosRequire, IncludeNip, PrintTicket) "
               "VALUES (1, :name, 0, 0, 0, :print)"),
           {{QStringLiteral("name"), QStringLiteral("Mi Empresa")},
            {QStringLiteral("print"), dialect.boolValue(false)}});
    insertSetting(db, QStringLiteral("ETYPE"), QStringLiteral("1"));
    insertSetting(db, QStringLiteral("Backup"), seed.backupPath);
    // An empty hash is bound as a typed null string, so Password is stored as NULL rather than as
    // an empty text.
    runSql(
        db,
        QStringLiteral("INSERT INTO Operator (ID, OperatorNum, Password, Type, FirstName, LastName, Active, "
                       "MaxPoint, MaxValue) VALUES (1, 'admin', :password, 'Admin', 'Administrador', "
                       "'', 1, 0, 0)"),
        {{QStringLiteral("password"), seed.adminPasswordHash.isEmpty()
                                          ? QVariant(QMetaType::fromType<QString>())
                                          : QVariant(seed.adminPasswordHash)}});
    if (dialect.engine() == Engine::Postgres) // the serial must continue after the explicit ID 1
        runSql(db, QStringLiteral("SELECT setval(pg_get_serial_sequence('operator', 'id'), 1)"));
    // Records the base version. createMain then calls upgradeMain, which raises it through the
    // steps.
    runSql(db, QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (:v)"),
           {{QStringLiteral("v"), kMainBaseVersion}});
}

QString stepFolder(const SqlDialect& dialect)
{
    return dialect.engine() == Engine::Postgres ? QStringLiteral(":/schema/steps/postgres")
                                                 : QStringLiteral(":/schema/steps/sqlite");
}

// One step in its own transaction. The version is read again under the
// transaction's lock, so a step another PC ran meanwhile is skipped.
void runStep(const QSqlDatabase& db, const SqlDialect& dialect, int number, const QString& resource)
{
    TransactionGuard transaction(db, dialect);
    if (dialect.engine() == Engine::Postgres)
        runSql(db, QStringLiteral("LOCK TABLE SchemaVersion IN EXCLUSIVE MODE"));
    // On the server, the exclusive lock makes a second PC wait here until the first commits. It
    // then reads the raised version and returns, and the uncommitted guard ends the empty
    // transaction.
    if (mainVersion(db) >= number)
        return;
    runScript(db, resource);
    // The script and the version raise commit together, so a step that fails leaves the version
    // unchanged and runs again on the next upgradeMain.
    runSql(db, QStringLiteral("UPDATE SchemaVersion SET Version = :v"), {{QStringLiteral("v"), number}});
    transaction.commit();
}

} // namespace

// Statements are run without values, so runSql executes them directly instead of preparing them,
// which DDL needs on the server engine.
void runScript(const QSqlDatabase& db, const QString& resource)
{
    for (const QString& statement : statementsOf(resource))
        runSql(db, statement);
}

State inspect(const QSqlDatabase& db, const SqlDialect& dialect)
{
    // A database with no tables is Empty. If SchemaVersion or TransTab is missing, it is Foreign.
    // A version above kMainVersion is Newer, and any version up to it is Current, which
    // upgradeMain then raises.
    if (scalar(db, dialect.countTablesQuery()).toInt() == 0)
        return State::Empty;
    if (!hasTable(db, QStringLiteral("SchemaVersion")) || !hasTable(db, QStringLiteral("TransTab")))
        return State::Foreign;
    const int version = mainVersion(db);
    return version > kMainVersion ? State::Newer : State::Current;
}

void createMain(const QSqlDatabase& db, const SqlDialect& dialect, const MainSeed& seed)
{
    {
        TransactionGuard transaction(db, dialect);
        runScript(db, dialect.mainSchemaResource());
        seedMain(db, dialect, seed);
        transaction.commit();
    }
    // A new database takes the same steps as an upgraded one.
    upgradeMain(db, dialect);
}

int mainVersion(const QSqlDatabase& db)
{
    return scalar(db, QStringLiteral("SELECT MAX(Version) FROM SchemaVersion")).toInt();
}

QMap<int, QString> mainSteps(const SqlDialect& dialect)
{
    QMap<int, QString> steps;
    const QDir folder(stepFolder(dialect));
    // Listed by name, so "10-…" comes before "9-…". The QMap orders the steps by number instead.
    for (const QString& name : folder.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        bool ok = false;
        // The number is the text before the first '-'. Files whose prefix is not a number, and
        // steps at or below kMainBaseVersion, are skipped.
        const int number = name.section(u'-', 0, 0).toInt(&ok);
        if (ok && number > kMainBaseVersion)
            steps.insert(number, folder.filePath(name));
    }
    return steps;
}

void upgradeMain(const QSqlDatabase& db, const SqlDialect& dialect)
{
    const QMap<int, QString> steps = mainSteps(dialect);
    for (auto step = steps.cbegin(); step != steps.cend(); ++step) {
        // Steps numbered above kMainVersion are not run by this program. Since the keys are
        // sorted, none after them are run either.
        if (step.key() > kMainVersion)
            break;
        // Checked before each step so that a step already run is not started. runStep checks again
        // under its lock.
        if (mainVersion(db) < step.key())
            runStep(db, dialect, step.key(), step.value());
    }
}

void createConfig(const QSqlDatabase& db, const QString& accessPath)
{
    // The configuration database is always SQLite, whatever engine the main database uses.
    TransactionGuard transaction(db, SqlDialect::of(Engine::Sqlite));
    runScript(db, QStringLiteral(":/schema/config-sqlite.sql"));
    runSql(
        db,
        QStringLiteral("INSERT INTO BASEDATOS (ID, ACCESS, SQLSERVER, AccessPath) VALUES (1, 1, 0, :path)"),
        {{QStringLiteral("path"), accessPath}});
    runSql(db, QStringLiteral("INSERT INTO SchemaVersion (Version) VALUES (:v)"),
           {{QStringLiteral("v"), kConfigVersion}});
    transaction.commit();
}

void ensureMain(const QSqlDatabase& db, const SqlDialect& dialect, const std::function<MainSeed()>& seed)
{
    switch (inspect(db, dialect)) {
    case State::Empty:
        // The seed function is called only here. Without one, the default MainSeed has an empty
        // backup path and no admin password hash.
        createMain(db, dialect, seed ? seed() : MainSeed{});
        return;
    case State::Current:
        upgradeMain(db, dialect);
        return;
    case State::Foreign:
        throw AppError(1, QStringLiteral("La base de datos no es una base de datos de Kavuro."),
                       ownErrorSource());
    case State::Newer:
        throw AppError(1,
                       QStringLiteral("La base de datos es de una versión más nueva de Kavuro; "
                                      "actualice el programa."),
                       ownErrorSource());
    }
}

} // namespace kavuro::schema
