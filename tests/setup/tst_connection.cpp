/*
 * Drives the connection settings screen with Qt Test and checks what it loads and shows, what
 * "Guardar" writes to the BASEDATOS row and to the secret store, which messages it raises, and
 * whether the program's end callback runs. Each test builds a ConnectionFixture. The fixture
 * supplies a temporary program folder, scripted dialogs, a SessionSecretStore and a Database whose
 * end callback only counts calls. setStoredRow seeds the row through the open configuration
 * connection, and storedRow reads it back through a separate SQLite connection. Each _data
 * function feeds the test of the same name, and two tests skip unless the environment provides a
 * PostgreSQL server or a desktop keyring.
 */
#include "ConnectionSettings.h"
#include "Database.h"
#include "MainDatabaseConnector.h"
#include "ScreenTestHelpers.h"
#include "SecretStore.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "frmAyudaConecta.h"
#include "frmConecta.h"

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// The restart notice that follows every save that ends the program; it is compared verbatim, so a
// change to the screen's wording must be made here too.
const QString kRestart =
    QStringLiteral("Para que los cambios tengan efecto el sistema se cerrara, Favor de reiniciarlo");

// A program folder with its two databases, the configuration database open,
// and the end of the program recorded instead of happening.
struct ConnectionFixture
{
    // Supplies the folder path and the paths of DBase.mdb and the main file that the assertions
    // compare against.
    TempProgramFolder folder;
    // Records every message with its icon, and hands out queued file names and records filters in
    // place of real file dialogs.
    ScopedScriptedDialogs dialogs;
    // The store the fixture's Database writes the server password to; tests read it back with the
    // key from serverSecretKey.
    SessionSecretStore secrets;
    // Counts calls to the end callback: 0 means the program kept running, 1 means exactly one end
    // was requested.
    int ended = 0;
    // Held by pointer so a test can reset it and close its connections before another Database
    // opens the same folder.
    std::unique_ptr<Database> database;

    explicit ConnectionFixture(bool connectMain)
    {
        // The lambda captures this, which holds because database is declared last and so is
        // destroyed before ended.
        database = std::make_unique<Database>(folder.folder(), secrets, [this] { ++ended; });
        // Runs before the configuration database opens; the tests then expect a row with ACCESS =
        // 1 and AccessPath set to the folder's main file.
        database->prepareFirstStart();
        // qFatal aborts the whole run rather than one test, since nothing can be checked without
        // the configuration database.
        if (!database->OpenConfigDatabase())
            qFatal("configuration database did not open");
        // Passing false models start-up before the main database is connected, the case where
        // cancel is expected to end the program.
        if (connectMain && !database->openMainFile(folder.file(QStringLiteral("Kavuro.mdb"))))
            qFatal("main database did not open");
    }

    // The live connection; after a save that ends the program it is expected to be closed.
    QSqlDatabase config() const { return database->ConfigConnection(); }

    // The stored row, read straight from the file so a closed connection does not hide it.
    QSqlRecord storedRow() const
    {
        // A separate connection name so this check never reuses or disturbs the Database's own
        // connection.
        const QString name = QStringLiteral("check-basedatos");
        QSqlRecord record;
        {
            // The inner braces destroy db and query before removeDatabase, which Qt requires to
            // drop a connection without warnings.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(folder.file(QStringLiteral("DBase.mdb")));
            db.open();
            // ORDER BY ID makes the returned record the lowest ID; a second row only raises a
            // warning.
            QSqlQuery query = runSql(db, QStringLiteral("SELECT * FROM BASEDATOS ORDER BY ID"));
            // With no row the record stays empty, so value() is invalid, toInt() gives 0 and
            // toString() gives an empty string.
            if (query.next())
                record = query.record();
            if (query.next())
                qWarning("BASEDATOS holds more than one row");
        }
        QSqlDatabase::removeDatabase(name);
        return record;
    }

    void setStoredRow(const QString& assignments) const
    {
        // The caller's text is spliced into the SQL as is, quotes included, and with no WHERE
        // clause every row changes.
        runSql(config(), QStringLiteral("UPDATE BASEDATOS SET ") + assignments);
    }
};

} // namespace

// The connection settings screen: what it loads, what "Guardar" stores where,
// and when the program ends.
class tst_connection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensOnTheStoredChoice();
    void networkShareIsWarned();
    void save_data();
    void save();
    void emptyPathStoresNothing_data();
    void emptyPathStoresNothing();
    void saveWithoutRowCreatesIt();
    void passwordWithoutCredentialStore();
    void savedServerSettingsConnectAtTheNextStart();
    void passwordInTheDesktopKeyring();
    void emptyPasswordKeepsTheStoredOne();
    void cancel_data();
    void cancel();
    void closeBoxOnlyCloses();
    void firstStartOfAServerPc_data();
    void firstStartOfAServerPc();
    void browse();
    void help();
};

// A server installation with a stored secret: checks the captions, that the server option is
// chosen, that no password is shown, how the options toggle the boxes, that a plain save keeps the
// server, and that a file installation opens on the file option.
void tst_connection::opensOnTheStoredChoice()
{
    ConnectionFixture fx(true);
    fx.setStoredRow(
        QStringLiteral("ACCESS = 0, SQLSERVER = 1, SQLDB = 'db.local:5433', SQLCATALOG = 'kavuro', "
                       "SQLUSER = 'caja', SQLPASS = 'typed-by-hand'"));
    // Keyed from the stored row itself, so the secret sits where the screen would look; the test
    // then checks that it never reaches the password box.
    fx.secrets.write(serverSecretKey(*fx.database->config().firstRow()), QStringLiteral("s3cr3t"));
    // Built after the row and secret are seeded, because the screen is expected to load them when
    // constructed; fileScreen below is checked without being shown.
    frmConecta screen(*fx.database, *fx.dialogs);
    screen.show();

    QCOMPARE(screen.windowTitle(), QStringLiteral("Configuración de Red"));
    QCOMPARE(child<QLabel>(&screen, "lblTitulo")->text(),
             QStringLiteral("Configuración de Red o de uso Local para una sola PC"));
    QCOMPARE(child<QRadioButton>(&screen, "optJet4")->text(), QStringLiteral("Base de datos local (SQLite)"));
    QCOMPARE(child<QPushButton>(&screen, "cmdBrowse")->text(), QStringLiteral("Buscar"));
    QCOMPARE(child<QPushButton>(&screen, "cmdOk")->text(), QStringLiteral("Guardar"));
    QCOMPARE(child<QPushButton>(&screen, "cmdCancel")->text(), QStringLiteral("Cancelar"));
    QCOMPARE(child<QPushButton>(&screen, "cmdAyuda")->text(), QStringLiteral("Ayuda"));

    // A server till opens on the server option: one "Guardar" must not move
    // it to a local file and split the shop's data.
    QVERIFY(child<QRadioButton>(&screen, "optSQL")->isChecked());
    // Under the server option the path box is disabled but still holds the stored file path.
    QVERIFY(!child<QLineEdit>(&screen, "txtPath")->isEnabled());
    QVERIFY(!child<QPushButton>(&screen, "cmdBrowse")->isEnabled());
    QCOMPARE(child<QLineEdit>(&screen, "txtPath")->text(), fx.folder.file(QStringLiteral("Kavuro.mdb")));
    QCOMPARE(child<QLineEdit>(&screen, "txtServer")->text(), QStringLiteral("db.local:5433"));
    QCOMPARE(child<QLineEdit>(&screen, "txtSQLBase")->text(), QStringLiteral("kavuro"));
    QCOMPARE(child<QLineEdit>(&screen, "txtSQLUser")->text(), QStringLiteral("caja"));
    for (const char* name : {"txtServer", "txtSQLBase", "txtSQLUser", "txtSQLPass"}) {
        QVERIFY2(child<QLineEdit>(&screen, name)->isVisible(), name);
        QVERIFY2(child<QLineEdit>(&screen, name)->isEnabled(), name);
    }
    // Neither the stored nor the hand-typed password is ever shown.
    auto* password = child<QLineEdit>(&screen, "txtSQLPass");
    QVERIFY(password->text().isEmpty());
    QCOMPARE(password->echoMode(), QLineEdit::Password);

    // The file option enables the path and disables the password, and the server option enables it
    // again.
    QTest::mouseClick(child<QRadioButton>(&screen, "optJet4"), Qt::LeftButton);
    QVERIFY(child<QLineEdit>(&screen, "txtPath")->isEnabled());
    QVERIFY(!password->isEnabled());
    QTest::mouseClick(child<QRadioButton>(&screen, "optSQL"), Qt::LeftButton);
    QVERIFY(password->isEnabled());

    // Saving without touching the option keeps the server.
    QTest::mouseClick(child<QPushButton>(&screen, "cmdOk"), Qt::LeftButton);
    // Read from the file, because ending the program closes the configuration connection.
    const QSqlRecord row = fx.storedRow();
    QCOMPARE(row.value(QStringLiteral("ACCESS")).toInt(), 0);
    QCOMPARE(row.value(QStringLiteral("SQLSERVER")).toInt(), 1);
    QCOMPARE(row.value(QStringLiteral("SQLDB")).toString(), QStringLiteral("db.local:5433"));
    QCOMPARE(fx.ended, 1);

    // A file installation opens on the file option.
    ConnectionFixture file(true);
    frmConecta fileScreen(*file.database, *file.dialogs);
    QVERIFY(child<QRadioButton>(&fileScreen, "optJet4")->isChecked());
    QVERIFY(child<QLineEdit>(&fileScreen, "txtPath")->isEnabled());
    QVERIFY(!child<QLineEdit>(&fileScreen, "txtServer")->isEnabled());
}

void tst_connection::networkShareIsWarned()
{
    ConnectionFixture fx(true);
    const QString shared = QStringLiteral("/mnt/red/Kavuro.mdb");
    // The check is process-wide, so it is cleared again before the assertions that follow the
    // save.
    setNetworkFileSystemCheck([&](const QString& path) { return path == shared; });
    frmConecta screen(*fx.database, *fx.dialogs);
    screen.show();
    auto* warning = child<QLabel>(&screen, "lblAvisoRed");
    // The default path is the folder's own file, which the predicate does not match.
    QVERIFY(!warning->isVisible()); // the stored local file

    // Typed as a user would, so the screen reacts to the edit and shows the warning for that exact
    // path.
    typeInto(child<QLineEdit>(&screen, "txtPath"), shared);
    QVERIFY(warning->isVisible());
    QCOMPARE(warning->text(), networkShareWarning(shared));
    QVERIFY(warning->text().contains(QStringLiteral("varias PCs")));
    QTest::mouseClick(child<QRadioButton>(&screen, "optSQL"), Qt::LeftButton);
    QVERIFY(!warning->isVisible()); // the server needs no warning
    QTest::mouseClick(child<QRadioButton>(&screen, "optJet4"), Qt::LeftButton);
    QVERIFY(warning->isVisible());

    QTest::mouseClick(child<QPushButton>(&screen, "cmdOk"), Qt::LeftButton);
    setNetworkFileSystemCheck({});
    // The share warning comes first as a Warning, then the restart notice; the save still goes
    // ahead and ends the program once.
    QCOMPARE(fx.dialogs->messageTexts(), (QStringList{networkShareWarning(shared), kRestart}));
    QCOMPARE(fx.dialogs->messages.front().icon, MessageIcon::Warning);
    QCOMPARE(fx.ended, 1);
}

// Covers both options, each opened from the main window and at start-up; the server rows carry a
// trailing blank, a quote and an accented letter to test storage as typed.
void tst_connection::save_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("mainConnected");
    QTest::newRow("file, from the main window") << false << "/srv/compartido/Kavuro.mdb"
                                                << ""
                                                << ""
                                                << ""
                                                << "" << true;
    QTest::newRow("file, at start-up") << false << "/srv/compartido/Kavuro.mdb"
                                       << ""
                                       << ""
                                       << ""
                                       << "" << false;
    // The boxes are stored as they stand, blanks included.
    QTest::newRow("server, from the main window") << true << "/srv/Kavuro.mdb"
                                                  << "db.local:5433 "
                                                  << "kavuro"
                                                  << "caja"
                                                  << "s3cr3t" << true;
    // A server row still stores its path, here "x", in AccessPath.
    QTest::newRow("server, at start-up") << true << "x"
                                         << "db.local"
                                         << "kv"
                                         << "Pérez"
                                         << "pa'ss" << false;
}

// Fills the boxes, saves, and checks the message, the end, the closed connection, each stored
// column and where the password went.
void tst_connection::save()
{
    QFETCH(bool, server);
    QFETCH(QString, path);
    QFETCH(QString, host);
    QFETCH(QString, catalog);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, mainConnected);
    ConnectionFixture fx(mainConnected);
    // A hand-typed SQLPASS shows whether a save clears the column (server) or leaves it alone
    // (file).
    fx.setStoredRow(QStringLiteral("SQLPASS = 'typed-by-hand'"));
    // From the main window the screen comes from createConnectionScreen and may delete itself on
    // close, so the QPointer guard tracks it; a null guard passes the visibility check, and delete
    // on null does nothing.
    auto* screen = mainConnected ? createConnectionScreen(*fx.database, *fx.dialogs, nullptr)
                                 : new frmConecta(*fx.database, *fx.dialogs);
    QPointer<QWidget> guard(screen);
    screen->show();

    // The file case types the path so the screen's edit handling runs; the server case only
    // switches the option.
    if (server)
        QTest::mouseClick(child<QRadioButton>(screen, "optSQL"), Qt::LeftButton);
    else
        typeInto(child<QLineEdit>(screen, "txtPath"), path);
    // A disabled box keeps its text: set it directly, as a stored value would be.
    child<QLineEdit>(screen, "txtPath")->setText(path);
    child<QLineEdit>(screen, "txtServer")->setText(host);
    child<QLineEdit>(screen, "txtSQLBase")->setText(catalog);
    child<QLineEdit>(screen, "txtSQLUser")->setText(user);
    // Only the server option has an enabled password box to type into.
    if (server)
        typeInto(child<QLineEdit>(screen, "txtSQLPass"), password);
    QTest::mouseClick(child<QPushButton>(screen, "cmdOk"), Qt::LeftButton);

    QCOMPARE(fx.dialogs->messageTexts(), QStringList{kRestart});
    QCOMPARE(fx.dialogs->messages.front().icon, MessageIcon::Information);
    QCOMPARE(fx.ended, 1);
    // The configuration connection is closed once the end is requested.
    QVERIFY(!fx.config().isOpen());
    QVERIFY(!guard || !guard->isVisible());

    const QSqlRecord row = fx.storedRow();
    QCOMPARE(row.value(QStringLiteral("ACCESS")).toInt(), server ? 0 : 1);
    QCOMPARE(row.value(QStringLiteral("SQLSERVER")).toInt(), server ? 1 : 0);
    QCOMPARE(row.value(QStringLiteral("AccessPath")).toString(), path);
    QCOMPARE(row.value(QStringLiteral("SQLDB")).toString(), host);
    QCOMPARE(row.value(QStringLiteral("SQLCATALOG")).toString(), catalog);
    QCOMPARE(row.value(QStringLiteral("SQLUSER")).toString(), user);

    // Keyed as the connection reads the row back: trimmed.
    DatabaseChoice key;
    key.SQLDB = host.trimmed();
    key.SQLCATALOG = catalog.trimmed();
    key.SQLUSER = user.trimmed();
    if (server) {
        // The password is in the credential store only, and the hand-typed one is gone.
        QCOMPARE(fx.secrets.read(serverSecretKey(key)), std::optional<QString>(password));
        // A server save moves the password to the store and leaves SQLPASS null.
        QVERIFY(row.value(QStringLiteral("SQLPASS")).isNull());
    } else {
        // A file save writes no secret and leaves the earlier SQLPASS value.
        QVERIFY(!fx.secrets.read(serverSecretKey(key)));
        QCOMPARE(row.value(QStringLiteral("SQLPASS")).toString(), QStringLiteral("typed-by-hand"));
    }
    delete guard;
}

// An empty path, a path of blanks, and an empty path with the server option chosen.
void tst_connection::emptyPathStoresNothing_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<QString>("path");
    QTest::newRow("file, empty") << false << "";
    QTest::newRow("file, blanks") << false << "   ";
    QTest::newRow("server, empty") << true << "";
}

// Expects a save with no usable path to do nothing: no message, no end, the screen still open and
// the default row unchanged.
void tst_connection::emptyPathStoresNothing()
{
    QFETCH(bool, server);
    QFETCH(QString, path);
    ConnectionFixture fx(false);
    frmConecta screen(*fx.database, *fx.dialogs);
    screen.show();
    // Set before the server option is chosen, so the disabled box already holds the empty path.
    child<QLineEdit>(&screen, "txtPath")->setText(path);
    if (server)
        QTest::mouseClick(child<QRadioButton>(&screen, "optSQL"), Qt::LeftButton);
    child<QLineEdit>(&screen, "txtServer")->setText(QStringLiteral("db.local"));
    child<QLineEdit>(&screen, "txtSQLPass")->setText(QStringLiteral("s3cr3t"));
    QTest::mouseClick(child<QPushButton>(&screen, "cmdOk"), Qt::LeftButton);

    QVERIFY(fx.dialogs->messages.isEmpty());
    QCOMPARE(fx.ended, 0);
    QVERIFY(screen.isVisible());
    QVERIFY(fx.config().isOpen());
    const QSqlRecord row = fx.storedRow();
    QCOMPARE(row.value(QStringLiteral("ACCESS")).toInt(), 1);
    QCOMPARE(row.value(QStringLiteral("AccessPath")).toString(),
             fx.folder.file(QStringLiteral("Kavuro.mdb")));
    // SQLDB stays null, showing that the typed server name was not stored either.
    QVERIFY(row.value(QStringLiteral("SQLDB")).isNull());
}

// With the table emptied the screen opens with an empty path, and the save inserts a row with ID
// 1.
void tst_connection::saveWithoutRowCreatesIt()
{
    ConnectionFixture fx(true);
    runSql(fx.config(), QStringLiteral("DELETE FROM BASEDATOS"));
    frmConecta screen(*fx.database, *fx.dialogs);
    screen.show();
    QVERIFY(child<QLineEdit>(&screen, "txtPath")->text().isEmpty());
    typeInto(child<QLineEdit>(&screen, "txtPath"), QStringLiteral("/srv/Kavuro.mdb"));
    QTest::mouseClick(child<QPushButton>(&screen, "cmdOk"), Qt::LeftButton);

    QCOMPARE(fx.dialogs->messageTexts(), QStringList{kRestart});
    QCOMPARE(fx.ended, 1);
    const QSqlRecord row = fx.storedRow();
    QCOMPARE(row.value(QStringLiteral("ID")).toInt(), 1);
    QCOMPARE(row.value(QStringLiteral("ACCESS")).toInt(), 1);
    QCOMPARE(row.value(QStringLiteral("AccessPath")).toString(), QStringLiteral("/srv/Kavuro.mdb"));
}

void tst_connection::passwordWithoutCredentialStore()
{
    // No session bus: the desktop's credential store cannot answer.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // A bus path that cannot exist, so the desktop credential store is unreachable; the scope
    // guard restores the old value even when a check returns early.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kavuro-test-bus");
    const auto restoreBus = qScopeGuard([&] { qputenv("DBUS_SESSION_BUS_ADDRESS", bus); });
    ConnectionFixture fx(true);
    KeychainSecretStore keychain;
    // A second Database on the fixture's folder that uses the keychain store; its end callback
    // still counts into fx.ended.
    Database database(fx.folder.folder(), keychain, [&fx] { ++fx.ended; });
    QVERIFY(database.OpenConfigDatabase());
    frmConecta screen(database, *fx.dialogs);
    screen.show();
    QTest::mouseClick(child<QRadioButton>(&screen, "optSQL"), Qt::LeftButton);
    child<QLineEdit>(&screen, "txtServer")->setText(QStringLiteral("db.local"));
    typeInto(child<QLineEdit>(&screen, "txtSQLPass"), QStringLiteral("s3cr3t"));
    QTest::mouseClick(child<QPushButton>(&screen, "cmdOk"), Qt::LeftButton);

    // The store failure only warns that the password will be asked for on connecting; the save
    // completes and the restart notice follows.
    QCOMPARE(fx.dialogs->messageTexts(),
             (QStringList{QStringLiteral(
                              "No hay un almacén de contraseñas disponible en este equipo: la contraseña del "
                              "servidor no se guardó y se pedirá al conectar."),
                          kRestart}));
    QCOMPARE(fx.dialogs->messages.front().icon, MessageIcon::Warning);
    QCOMPARE(fx.ended, 1);
    const QSqlRecord row = fx.storedRow();
    QCOMPARE(row.value(QStringLiteral("SQLSERVER")).toInt(), 1);
    QCOMPARE(row.value(QStringLiteral("SQLDB")).toString(), QStringLiteral("db.local"));
    // The password must not be written as plain text into SQLPASS when the store fails.
    QVERIFY(!row.value(QStringLiteral("SQLPASS")).toString().contains(QStringLiteral("s3cr3t")));
}

void tst_connection::savedServerSettingsConnectAtTheNextStart()
{
    // Returns nothing unless the environment names a test server, and the test then skips.
    const auto server = PgServer::fromEnvironment();
    if (!server)
        QSKIP("no test PostgreSQL server (KAVURO_TEST_PG_HOST)");
    TempPgDatabase catalog(*server);
    ConnectionFixture fx(true);
    {
        frmConecta screen(*fx.database, *fx.dialogs);
        screen.show();
        QTest::mouseClick(child<QRadioButton>(&screen, "optSQL"), Qt::LeftButton);
        // The trailing blank checks that the host is trimmed when the next start reads the row.
        typeInto(child<QLineEdit>(&screen, "txtServer"), server->hostAndPort() + u' ');
        typeInto(child<QLineEdit>(&screen, "txtSQLBase"), catalog.name());
        typeInto(child<QLineEdit>(&screen, "txtSQLUser"), server->user);
        typeInto(child<QLineEdit>(&screen, "txtSQLPass"), server->password);
        QTest::mouseClick(child<QPushButton>(&screen, "cmdOk"), Qt::LeftButton);
        QCOMPARE(fx.ended, 1);
    }
    // Closes the first Database before the next start opens the same folder.
    fx.database.reset();

    // The next start: the same credential store, nobody asked for the password.
    fx.dialogs->clear();
    // No end callback: this Database models a normal start rather than a settings change.
    Database next(fx.folder.folder(), fx.secrets);
    QVERIFY(next.OpenConfigDatabase());
    MainDatabaseConnector(next, *fx.dialogs, {}).connect();
    // On failure the recorded messages are joined into the report.
    QVERIFY2(next.MainConnected(), qPrintable(fx.dialogs->messageTexts().join(u'|')));
    QCOMPARE(next.DatabaseEngine(), u"SQLSERVER"_qs);
    // No message at all means the password came from the store and was never asked for.
    QVERIFY(fx.dialogs->messages.isEmpty());
}

// With a real keyring, the password must be readable by a separate store instance and absent from
// the configuration file's bytes.
void tst_connection::passwordInTheDesktopKeyring()
{
    // Run by with-keyring.sh on a private bus with an unlocked keyring.
    if (!qEnvironmentVariableIsSet("KAVURO_TEST_KEYRING"))
        QSKIP("no desktop keyring (tests/setup/with-keyring.sh)");
    ConnectionFixture fx(true);
    KeychainSecretStore keychain;
    Database database(fx.folder.folder(), keychain, [&fx] { ++fx.ended; });
    QVERIFY(database.OpenConfigDatabase());
    // The current time makes each run's password new, so a value left by an earlier run cannot
    // pass the check.
    const QString password = QStringLiteral("Kv-%1").arg(QDateTime::currentMSecsSinceEpoch());
    {
        frmConecta screen(database, *fx.dialogs);
        screen.show();
        QTest::mouseClick(child<QRadioButton>(&screen, "optSQL"), Qt::LeftButton);
        typeInto(child<QLineEdit>(&screen, "txtServer"), u"db.local"_qs);
        typeInto(child<QLineEdit>(&screen, "txtSQLBase"), u"kavuro"_qs);
        typeInto(child<QLineEdit>(&screen, "txtSQLUser"), u"caja"_qs);
        typeInto(child<QLineEdit>(&screen, "txtSQLPass"), password);
        QTest::mouseClick(child<QPushButton>(&screen, "cmdOk"), Qt::LeftButton);
    }
    QCOMPARE(fx.dialogs->messageTexts(), QStringList{kRestart});

    KeychainSecretStore another;
    DatabaseChoice key;
    key.SQLDB = u"db.local"_qs;
    key.SQLCATALOG = u"kavuro"_qs;
    key.SQLUSER = u"caja"_qs;
    QCOMPARE(another.read(serverSecretKey(key)), std::optional<QString>(password));
    QFile file(fx.folder.file(u"DBase.mdb"_qs));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Scans the raw file for the password's UTF-8 bytes, covering any column or leftover page.
    QVERIFY(!file.readAll().contains(password.toUtf8()));
}

// Calls ConnectionSettings directly: a second save with an empty password keeps the first secret,
// and load returns no password but reports that one is stored.
void tst_connection::emptyPasswordKeepsTheStoredOne()
{
    ConnectionFixture fx(true);
    ConnectionSettings settings(fx.database->config(), fx.secrets);
    ConnectionForm form;
    form.SQLSERVER = true;
    form.AccessPath = QStringLiteral("x");
    form.SQLDB = QStringLiteral("db.local");
    form.SQLCATALOG = QStringLiteral("kavuro");
    form.SQLUSER = QStringLiteral("caja");
    form.SQLPASS = QStringLiteral("first");
    QCOMPARE(settings.save(form), ConnectionSettings::Outcome::Saved);
    form.SQLPASS.clear();
    QCOMPARE(settings.save(form), ConnectionSettings::Outcome::Saved);

    const ConnectionForm loaded = settings.load();
    QVERIFY(loaded.SQLSERVER);
    QCOMPARE(loaded.SQLDB, form.SQLDB);
    QVERIFY(loaded.SQLPASS.isEmpty());
    QVERIFY(settings.hasStoredPassword(loaded));
    QCOMPARE(fx.secrets.read(serverSecretKey(*fx.database->config().firstRow())),
             std::optional<QString>(u"first"_qs));
}

// Cancel only closes when opened from the main window, and ends the program when no main database
// is connected.
void tst_connection::cancel_data()
{
    QTest::addColumn<bool>("mainConnected");
    QTest::addColumn<int>("ended");
    QTest::newRow("from the main window: only closes") << true << 0;
    QTest::newRow("no main database: ends the program") << false << 1;
}

// In both cases the typed path is not stored and no message appears.
void tst_connection::cancel()
{
    QFETCH(bool, mainConnected);
    QFETCH(int, ended);
    ConnectionFixture fx(mainConnected);
    frmConecta screen(*fx.database, *fx.dialogs);
    screen.show();
    typeInto(child<QLineEdit>(&screen, "txtPath"), QStringLiteral("/otra/Kavuro.mdb"));
    QTest::mouseClick(child<QPushButton>(&screen, "cmdCancel"), Qt::LeftButton);

    QVERIFY(!screen.isVisible());
    QCOMPARE(fx.ended, ended);
    QVERIFY(fx.dialogs->messages.isEmpty());
    QCOMPARE(fx.storedRow().value(QStringLiteral("AccessPath")).toString(),
             fx.folder.file(QStringLiteral("Kavuro.mdb")));
}

// The window's close box ends nothing, even without a main database, unlike Cancel at start-up.
void tst_connection::closeBoxOnlyCloses()
{
    ConnectionFixture fx(false);
    frmConecta screen(*fx.database, *fx.dialogs);
    screen.show();
    QVERIFY(screen.close());
    QCOMPARE(fx.ended, 0);
    QVERIFY(fx.config().isOpen());
}

void tst_connection::firstStartOfAServerPc_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("Guardar") << true;
    QTest::newRow("Cancelar") << false;
}

// On the first start of a PC that works on the server: the server option is
// chosen, and neither button ends the program (start-up goes on, or asks
// again where the data is).
void tst_connection::firstStartOfAServerPc()
{
    QFETCH(bool, save);
    // No main database, as on a first start; startFirstStart is called before show.
    ConnectionFixture fx(false);
    frmConecta screen(*fx.database, *fx.dialogs);
    screen.startFirstStart();
    screen.show();
    QVERIFY(child<QRadioButton>(&screen, "optSQL")->isChecked());
    QVERIFY(child<QLineEdit>(&screen, "txtServer")->isEnabled());
    QVERIFY(!child<QLineEdit>(&screen, "txtPath")->isEnabled());
    typeInto(child<QLineEdit>(&screen, "txtServer"), QStringLiteral("servidor:5432"));
    typeInto(child<QLineEdit>(&screen, "txtSQLBase"), QStringLiteral("kavuro"));
    QTest::mouseClick(child<QPushButton>(&screen, save ? "cmdOk" : "cmdCancel"), Qt::LeftButton);

    QVERIFY(!screen.isVisible());
    // The dialog's result tells start-up which button was pressed, since neither ends the program
    // nor shows the restart notice.
    QCOMPARE(screen.result(), save ? int(QDialog::Accepted) : int(QDialog::Rejected));
    QCOMPARE(fx.ended, 0);
    QVERIFY(fx.config().isOpen());
    QVERIFY(!fx.dialogs->messageTexts().contains(kRestart));
    const QSqlRecord row = fx.storedRow();
    // Cancel leaves the default row: SQLSERVER 0 and SQLDB null, read as an empty string.
    QCOMPARE(row.value(QStringLiteral("SQLSERVER")).toInt(), save ? 1 : 0);
    QCOMPARE(row.value(QStringLiteral("SQLDB")).toString(), save ? QStringLiteral("servidor:5432") : QString());
}

void tst_connection::browse()
{
    ConnectionFixture fx(true);
    frmConecta screen(*fx.database, *fx.dialogs);
    screen.show();
    auto* path = child<QLineEdit>(&screen, "txtPath");
    // The scripted file dialog returns this queued name on the next browse.
    fx.dialogs->fileNames.enqueue(QStringLiteral("/mnt/red/Kavuro.mdb"));
    QTest::mouseClick(child<QPushButton>(&screen, "cmdBrowse"), Qt::LeftButton);
    QCOMPARE(path->text(), QStringLiteral("/mnt/red/Kavuro.mdb"));
    // The filter passed to the file dialog must offer SQLite files with the .mdb extension.
    const QString filter = fx.dialogs->fileDialogFilters.value(0);
    QVERIFY2(filter.contains(QStringLiteral("SQLite")) && filter.contains(QStringLiteral("*.mdb")),
             qPrintable(filter));

    // A cancelled dialog keeps what was there.
    QTest::mouseClick(child<QPushButton>(&screen, "cmdBrowse"), Qt::LeftButton);
    QCOMPARE(path->text(), QStringLiteral("/mnt/red/Kavuro.mdb"));
}

void tst_connection::help()
{
    ConnectionFixture fx(true);
    frmConecta screen(*fx.database, *fx.dialogs);
    screen.show();
    QString title;
    QString text;
    bool wasModal = false;
    // The help window runs its own loop: read and close it from inside that loop.
    QTimer::singleShot(0, &screen, [&] {
        auto* help = qobject_cast<frmAyudaConecta*>(QApplication::activeModalWidget());
        if (!help)
            return;
        wasModal = help->isModal();
        title = help->windowTitle();
        text = child<QLabel>(help, "lblAyuda")->text();
        QTest::mouseClick(child<QPushButton>(help, "cmdCerrar"), Qt::LeftButton);
    });
    QTest::mouseClick(child<QToolButton>(&screen, "cmdHelp"), Qt::LeftButton);

    QVERIFY(wasModal);
    QCOMPARE(title, QStringLiteral("Ayuda para conectar a base de datos"));
    // The real program folder, where this PC's Kavuro.mdb is.
    QCOMPARE(text,
             QStringLiteral("Oprima Buscar para localizar la base de datos que se instalo en su disco duro "
                            "esta bajo el folder ") +
                 fx.folder.path() + QStringLiteral(" y el nombre de la base de datos es Kavuro.mdb "));
    // Once closed, the help window leaves no modal widget behind.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// The moc include is needed because the test class with Q_OBJECT is declared in this source file.
QTEST_MAIN(tst_connection)
#include "tst_connection.moc"
