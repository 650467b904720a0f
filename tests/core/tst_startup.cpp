/*
 * Tests the program's start-up sequence by running Startup against a Database built on a temporary
 * program folder, with scripted dialogs that answer questions from queues and record every message
 * shown. StartupRig wires these together and records, in order, the events the callbacks report
 * ("login", "connection screen", "end"). It also reads and edits the configuration file DBase.mdb
 * through its own named SQLite connections. Each test prepares a folder state, queues dialog
 * answers, choices or typed texts, runs start-up, and then checks the outcome, the order of
 * events, the messages and the files left behind. Server cases are skipped without a PostgreSQL
 * server in the environment, and the read-only case is skipped without a scratch mount.
 */
#include "Database.h"
#include "ErrorReports.h"
#include "FieldValues.h"
#include "ScratchMount.h"
#include "Sql.h"
#include "Startup.h"
#include "TestDatabases.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

using namespace kavuro;
using test::ScriptedDialogs;

// Lets Startup::Outcome be a QTest data column and be read back with QFETCH in the data-driven
// tests.
Q_DECLARE_METATYPE(kavuro::Startup::Outcome)

namespace {

// The relocation question must match the text start-up shows character for character, because
// relocationQuestions counts only messages equal to it that also have its title, the Question icon
// and Yes/No buttons.
const QString kRelocation = QStringLiteral(
    "Información:La base de datos a cambiado de ubicación! Oprima Si para que el sistema la busque "
    "automaticamente y No Para buscarla Manualmente");

// A program folder with a Database and Startup wired to scripted dialogs and
// to a connection screen that only records that it was shown.
struct StartupRig
{
    // Temporary program folder; both .mdb files and the lock file Kavuro.lock are created inside
    // it.
    test::TempProgramFolder folder;
    // Scripted dialogs: tests push answers, choices and texts before a start and inspect the
    // recorded messages afterwards.
    test::ScopedScriptedDialogs dialogs;
    // One store shared by every Database the rig builds, so a password moved into it survives
    // reset() and is seen by the next start.
    SessionSecretStore secrets;
    // Events in the order the callbacks fired, letting tests tell whether the connection screen
    // came before the log-in.
    QStringList events;
    // Held by pointer so reset() can replace the Database between starts.
    std::unique_ptr<Database> database;

    StartupRig() { reset(); }
    void reset()
    {
        // Destroying the old Database first means two Databases on the same folder never exist at
        // once; plain assignment would build the new one while the old one still held its
        // connections.
        database.reset();
        // The end callback records "end", which the shut-down tests look for as the last event.
        database = std::make_unique<Database>(folder.folder(), secrets, [this] { events << QStringLiteral("end"); });
    }
    Startup::Outcome start()
    {
        // A fresh Startup per call, referring to the rig's dialogs and current database.
        Startup startup(folder.folder(), *dialogs, *database);
        startup.setConnectionScreen([this] { events << QStringLiteral("connection screen"); });
        // The run callback stands for the log-in, so a "login" event means start-up went all the
        // way through.
        return startup.run([this] { events << QStringLiteral("login"); });
    }
    // Edits BASEDATOS the way an administrator might, outside the program.
    void editConfig(const QString& sql, const QVariantMap& values = {}) const
    {
        // A connection name of its own keeps this edit apart from the Database's connections; a
        // failing QVERIFY returns from this helper only.
        const QString name = QStringLiteral("edit-config");
        {
            // The inner scope destroys the QSqlDatabase handle before removeDatabase, which Qt
            // requires for the connection to be removed cleanly.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(folder.file(QStringLiteral("DBase.mdb")));
            QVERIFY(db.open());
            runSql(db, sql, values);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
    QString storedAccessPath() const
    {
        // Reads through a separate connection; callers close the Database's configuration
        // connection first.
        const QString name = QStringLiteral("read-config");
        QString path;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(folder.file(QStringLiteral("DBase.mdb")));
            db.open();
            // Row ID 1 is the row the tests edit; a NULL path comes back as the text FieldText
            // gives it.
            path = FieldText(scalar(db, QStringLiteral("SELECT AccessPath FROM BASEDATOS WHERE ID = 1")));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return path;
    }
    // A first run creates both files; later runs start from them.
    void firstRun()
    {
        // Runs one full start on the new folder so both files exist, then closes, rebuilds the
        // database and clears events and dialogs, so the test that follows sees only its own
        // start.
        QCOMPARE(start(), Startup::Outcome::Started);
        // The configuration connection is closed before reset() destroys the Database.
        database->CloseConfigDatabase();
        reset();
        events.clear();
        dialogs->clear();
    }
    int relocationQuestions() const
    {
        // Counts every recorded message that is the relocation question, so a test can assert how
        // many times it was asked, e.g. Yes, Yes, No gives 3.
        return int(std::count_if(dialogs->messages.cbegin(), dialogs->messages.cend(), [](const auto& m) {
            return m.text == kRelocation && m.icon == MessageIcon::Question &&
                   m.title == QStringLiteral("Conectar a Base de Datos") &&
                   m.buttons == MessageButtons::YesNo;
        }));
    }
};

// Returns the first 16 bytes of a file; a file that cannot be opened gives an empty array, which
// fails the header check.
QByteArray fileHeader(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.read(16);
}

} // namespace

// One slot per scenario; slots ending in _data supply rows for the slot of the same name.
class tst_startup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstStartCreatesBothDatabases();
    void firstStartAsksWhereBeforeCreatingAnything_data();
    void firstStartAsksWhereBeforeCreatingAnything();
    void unattendedFirstStartAsksNothing();
    void secondCopyIsRefused();
    void readOnlyFolderIsNamed_data();
    void readOnlyFolderIsNamed();
    void lockFileLeftByAnEndedRun();
    void configFileThatIsNotADatabase();
    void configFileLockedByAnotherProgram();
    void blankPathOpensConnectionScreenFirst();
    void connectionScreenThatEndsTheProgram();
    void relocationYesFindsDefaultFile();
    void relocationYesRepeatsWhileDefaultIsMissing();
    void mainFileThatIsNotADatabase();
    void bothFlagsOffIsAFailedConnection();
    void serverConnection_data();
    void serverConnection();
    void handTypedPasswordWhileConfigIsBusy();
    void errorOutOfAStepIsReported();
    void networkShareIsWarnedAtStart();
    void shutDownClosesAndEnds();
    void joinPathUsesOneSeparator_data();
    void joinPathUsesOneSeparator();
};

void tst_startup::firstStartCreatesBothDatabases()
{
    // A new folder with no server set-up callback: start-up must create both databases and reach
    // the log-in without asking anything.
    StartupRig rig;
    QCOMPARE(rig.start(), Startup::Outcome::Started);
    QCOMPARE(rig.events, QStringList{QStringLiteral("login")});
    QVERIFY(rig.dialogs->messages.isEmpty());
    QVERIFY(rig.database->MainConnected());
    QCOMPARE(rig.database->DatabaseEngine(), QStringLiteral("ACCESS"));
    for (const char* name : {"DBase.mdb", "Kavuro.mdb"}) {
        const QString path = rig.folder.file(QLatin1String(name));
        // Both files must be real SQLite files, recognised by the SQLite header prefix.
        QVERIFY2(fileHeader(path).startsWith("SQLite format 3"), name);
        // Masking out group and other read/write bits must leave nothing, so only the owner may
        // read or write either file.
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }
    // readChoice may give nothing, so it is tested before its fields are read; the stored choice
    // is the local engine pointing at Kavuro.mdb.
    const auto choice = rig.database->config().readChoice();
    QVERIFY(choice && choice->ACCESS && !choice->SQLSERVER);
    QCOMPARE(choice->AccessPath, rig.folder.file(QStringLiteral("Kavuro.mdb")));
}

void tst_startup::firstStartAsksWhereBeforeCreatingAnything_data()
{
    // Each entry becomes one choice in the first-start question; serverScreenSaves holds one
    // result per visit to the server set-up.
    QTest::addColumn<QList<int>>("choices"); // -1 cancels
    QTest::addColumn<QList<bool>>("serverScreenSaves");
    QTest::addColumn<Startup::Outcome>("outcome");
    QTest::addColumn<QStringList>("files");
    const QStringList none;
    const QStringList local{QStringLiteral("DBase.mdb"), QStringLiteral("Kavuro.mdb")};
    // A PC working on the server keeps only its own configuration file.
    const QStringList serverPc{QStringLiteral("DBase.mdb")};
    const int cancel = -1;
    QTest::newRow("cancelled") << QList<int>{cancel} << QList<bool>{}
                               << Startup::Outcome::Ended << none;
    QTest::newRow("this PC") << QList<int>{0} << QList<bool>{} << Startup::Outcome::Started
                             << local;
    QTest::newRow("the server") << QList<int>{1} << QList<bool>{true}
                                << Startup::Outcome::Started << serverPc;
    // Choice 1 opens the server set-up, which saves nothing, so the question is asked again and
    // choice 0 builds the local files: two questions in total.
    QTest::newRow("server left, then this PC")
        << QList<int>{1, 0} << QList<bool>{false} << Startup::Outcome::Started << local;
    QTest::newRow("server left, then cancelled")
        << QList<int>{1, cancel} << QList<bool>{false} << Startup::Outcome::Ended << none;
}

// On a new folder the place of the data is asked before anything is created;
// a PC that works on the server gets no database of its own, and giving up
// leaves the folder as new as it was (the next start asks again).
void tst_startup::firstStartAsksWhereBeforeCreatingAnything()
{
    QFETCH(QList<int>, choices);
    QFETCH(QList<bool>, serverScreenSaves);
    QFETCH(Startup::Outcome, outcome);
    QFETCH(QStringList, files);
    StartupRig rig;
    for (int choice : choices)
        rig.dialogs->choices << (choice < 0 ? std::nullopt : std::optional<int>(choice));
    // A password ready in case start-up prompts for one while trying the stored server.
    rig.dialogs->texts << QStringLiteral("clave del servidor");
    Startup startup(rig.folder.folder(), *rig.dialogs, *rig.database);
    startup.setConnectionScreen([&rig] { rig.events << QStringLiteral("connection screen"); });
    // Each call consumes the next entry of serverScreenSaves, so a row lists one bool for every
    // time it picks choice 1.
    startup.setServerSetUp([&] {
        rig.events << QStringLiteral("server set-up");
        // Asked before anything but this PC's own configuration existed.
        if (QFileInfo::exists(rig.folder.file(QStringLiteral("Kavuro.mdb"))))
            rig.events << QStringLiteral("a local database exists");
        // Returning false stands for leaving the screen without saving; start-up is then expected
        // to ask the first-start question again.
        const bool saves = serverScreenSaves.takeFirst();
        if (saves) {
            DatabaseChoice server;
            server.SQLSERVER = true;
            server.AccessPath = rig.folder.file(QStringLiteral("Kavuro.mdb"));
            server.SQLDB = QStringLiteral("127.0.0.1:1"); // nothing listens: the connection fails
            server.SQLCATALOG = QStringLiteral("kavuro");
            server.SQLUSER = QStringLiteral("kavuro");
            // Saved through the Database's own configuration connection, so start-up reads this
            // server choice when it goes on.
            ConfigStore(rig.database->ConfigConnection()).saveChoice(server);
        }
        return saves;
    });

    QCOMPARE(startup.run([&] { rig.events << QStringLiteral("login"); }), outcome);

    // Every first-start question must carry the question for this folder followed by the options,
    // one per line, and be asked exactly once per queued choice.
    int asked = 0;
    for (const auto& m : rig.dialogs->messages)
        if (m.title == Startup::firstStartTitle()) {
            ++asked;
            QCOMPARE(m.text, Startup::firstStartQuestion(rig.folder.path()) + u'\n' +
                                 Startup::firstStartOptions().join(u'\n'));
        }
    QCOMPARE(asked, int(choices.size()));
    // The server set-up must never run after a local Kavuro.mdb was made.
    QVERIFY(!rig.events.contains(QStringLiteral("a local database exists")));
    // Sorted so the comparison does not depend on directory order.
    QStringList present = QDir(rig.folder.path()).entryList({QStringLiteral("*.mdb")}, QDir::Files);
    present.sort();
    QCOMPARE(present, files);
    // The pattern "*.mdb*" also catches side files such as -wal and -shm.
    if (files.isEmpty()) // nor their logs
        QCOMPARE(QDir(rig.folder.path()).entryList({QStringLiteral("*.mdb*")}, QDir::Files), QStringList());
    if (outcome == Startup::Outcome::Started)
        QCOMPARE(rig.events.last(), QStringLiteral("login"));
    // Only the "the server" row leaves just DBase.mdb; the stored server is unreachable, so the
    // connection fails and the connection screen is shown.
    if (files == QStringList{QStringLiteral("DBase.mdb")}) {
        // The server's place was stored and tried; no local file was made.
        QCOMPARE(rig.database->DatabaseEngine(), QStringLiteral("SQLSERVER"));
        QVERIFY(!rig.database->MainConnected());
        QVERIFY(rig.events.contains(QStringLiteral("connection screen")));
    } else if (outcome == Startup::Outcome::Started) {
        QVERIFY(rig.database->MainConnected());
        QCOMPARE(rig.database->DatabaseEngine(), QStringLiteral("ACCESS"));
    }
}

void tst_startup::unattendedFirstStartAsksNothing()
{
    StartupRig rig;
    // With this variable set, start-up must ask nothing at all on a new folder.
    qputenv("KAVURO_ADMIN_PASSWORD", "desatendido");
    Startup startup(rig.folder.folder(), *rig.dialogs, *rig.database);
    startup.setConnectionScreen([&rig] { rig.events << QStringLiteral("connection screen"); });
    // The server set-up, if reached, saves nothing.
    startup.setServerSetUp([] { return false; });
    const Startup::Outcome outcome = startup.run({});
    // Cleared straight after the run and before any check, so a failing comparison cannot leave it
    // set for later tests.
    qunsetenv("KAVURO_ADMIN_PASSWORD");
    QCOMPARE(outcome, Startup::Outcome::Started);
    QVERIFY(rig.dialogs->messages.isEmpty());
    QVERIFY(rig.database->MainConnected());
}

void tst_startup::readOnlyFolderIsNamed_data()
{
    QTest::addColumn<bool>("earlierRuns");
    // Rows cover a read-only folder with no lock file and one where earlier runs left a lock file.
    QTest::newRow("new folder") << false;
    QTest::newRow("lock file left by earlier runs") << true;
}

// A folder that cannot be written is no second copy: the message names it.
void tst_startup::readOnlyFolderIsNamed()
{
    QFETCH(bool, earlierRuns);
    // A 1 MiB scratch file system that can be made read-only; where none can be mounted the row is
    // skipped.
    test::ScratchMount disk(1024 * 1024);
    if (!disk.mounted())
        QSKIP(qPrintable(disk.skipReason()));
    if (earlierRuns) {
        // The file closes at the end of this scope, leaving an empty lock file on the disk before
        // it turns read-only.
        QFile lock(ProgramFolder(disk.path()).LockFilePath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
    }
    QVERIFY(disk.makeReadOnly());
    test::ScriptedDialogs dialogs;
    SessionSecretStore secrets;
    Database database(ProgramFolder(disk.path()), secrets);
    Startup startup(ProgramFolder(disk.path()), dialogs, database);
    // The only message must name the folder in native separators and use the Critical icon; the
    // absence of "ejecución" shows it is not the already-running message.
    QCOMPARE(startup.run({}), Startup::Outcome::ConfigFailed);
    QCOMPARE(dialogs.messages.size(), 1);
    const auto& m = dialogs.messages.front();
    QCOMPARE(m.text, Startup::unwritableFolderMessage(disk.path()));
    QVERIFY(m.text.contains(QDir::toNativeSeparators(disk.path())));
    QCOMPARE(m.icon, MessageIcon::Critical);
    QVERIFY(!m.text.contains(QStringLiteral("ejecución")));
}

void tst_startup::secondCopyIsRefused()
{
    StartupRig first;
    // The first Startup stays alive for the whole test, so its copy counts as running when the
    // second start is made.
    Startup running(first.folder.folder(), *first.dialogs, *first.database);
    running.setConnectionScreen([&first] { first.events << QStringLiteral("connection screen"); });
    QCOMPARE(running.run({}), Startup::Outcome::Started);

    // A second Database on the same folder and secret store stands for a second copy of the
    // program.
    Database second(first.folder.folder(), first.secrets);
    Startup again(first.folder.folder(), *first.dialogs, second);
    QCOMPARE(again.run({}), Startup::Outcome::AlreadyRunning);
    // Only the second start shows a message; the first start showed none.
    QCOMPARE(first.dialogs->messages.size(), 1);
    const auto& m = first.dialogs->messages.front();
    QCOMPARE(m.text, QStringLiteral("El programa ya esta en ejecución."));
    QCOMPARE(m.icon, MessageIcon::Information);
    QCOMPARE(m.title, QStringLiteral("Kavuro"));
    QVERIFY(first.database->MainConnected()); // the running copy is undisturbed
}

void tst_startup::lockFileLeftByAnEndedRun()
{
    StartupRig rig;
    rig.firstRun();
    // A run that was killed, or an older one, leaves the file (with its
    // writer's details) behind: only a live copy refuses the start.
    QFile left(rig.folder.file(QStringLiteral("Kavuro.lock")));
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.write("999999\nKavuro\nhost\n");
    left.close();
    QCOMPARE(rig.start(), Startup::Outcome::Started);
    QCOMPARE(rig.events, QStringList{QStringLiteral("login")});
    QVERIFY(rig.dialogs->messages.isEmpty());
}

void tst_startup::configFileThatIsNotADatabase()
{
    StartupRig rig;
    QFile garbage(rig.folder.file(QStringLiteral("DBase.mdb")));
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' give a DBase.mdb that exists but is not a database.
    garbage.write(QByteArray(4096, 'x'));
    garbage.close();

    QCOMPARE(rig.start(), Startup::Outcome::ConfigFailed);
    QVERIFY(rig.events.isEmpty()); // no log-in, no connection screen
    QCOMPARE(rig.dialogs->messages.size(), 1);
    const auto& m = rig.dialogs->messages.front();
    QCOMPARE(m.buttons, MessageButtons::Ok);
    QCOMPARE(m.title, QStringLiteral("Kavuro"));
    const QStringList lines = m.text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 7); // five lines, an empty line, and the end of the last line
    // The error list is Error #, Description, Source, SQL State and Native Error, one per line in
    // that order.
    QVERIFY(lines[0].startsWith(QStringLiteral("Error #: ")));
    QVERIFY2(lines[1].startsWith(QStringLiteral("Description: El archivo no es una base de datos válida")),
             qPrintable(lines[1]));
    QVERIFY(lines[2].startsWith(QStringLiteral("Source: ")));
    QVERIFY(lines[3].startsWith(QStringLiteral("SQL State: ")));
    QVERIFY(lines[4].startsWith(QStringLiteral("Native Error: ")));
    QVERIFY(lines[5].isEmpty() && lines[6].isEmpty());
}

void tst_startup::configFileLockedByAnotherProgram()
{
    StartupRig rig;
    rig.firstRun();
    // Another program holds the file exclusively; start-up waits its busy
    // time out, then says why instead of failing silently.
    const QString name = QStringLiteral("exclusive-holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        holder.setDatabaseName(rig.folder.file(QStringLiteral("DBase.mdb")));
        QVERIFY(holder.open());
        // EXCLUSIVE locking mode together with BEGIN EXCLUSIVE keeps the holder's lock until the
        // rollback, so start-up cannot read the file.
        runSql(holder, QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
        runSql(holder, QStringLiteral("BEGIN EXCLUSIVE"));
        // Assigning a column to itself changes no data but forces the write lock to be taken.
        runSql(holder, QStringLiteral("UPDATE BASEDATOS SET RutaLogo = RutaLogo"));

        // Start-up runs while the holder still has the lock, and must fail with a message naming
        // the lock instead of hanging.
        QCOMPARE(rig.start(), Startup::Outcome::ConfigFailed);
        QCOMPARE(rig.dialogs->messages.size(), 1);
        QVERIFY2(rig.dialogs->messages.front().text.contains(QStringLiteral("bloqueada por otro programa")),
                 qPrintable(rig.dialogs->messages.front().text));
        // Rolling back leaves the file as firstRun made it.
        runSql(holder, QStringLiteral("ROLLBACK"));
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void tst_startup::blankPathOpensConnectionScreenFirst()
{
    StartupRig rig;
    rig.firstRun();
    // A path of only spaces is treated like a blank one.
    rig.editConfig(QStringLiteral("UPDATE BASEDATOS SET AccessPath = '   '"));
    rig.dialogs->answers << DialogAnswer::No; // the connection attempt after the screen fails
    QCOMPARE(rig.start(), Startup::Outcome::Started);
    // The connection screen comes first; with nothing saved there, the connection fails, the
    // relocation question is asked once and No is answered.
    QCOMPARE(rig.events.value(0), QStringLiteral("connection screen"));
    QCOMPARE(rig.relocationQuestions(), 1);
    QVERIFY(!rig.database->MainConnected());
}

void tst_startup::connectionScreenThatEndsTheProgram()
{
    // Saving on the start-up connection screen ends the run before the log-in.
    test::TempProgramFolder folder;
    test::ScopedScriptedDialogs dialogs;
    SessionSecretStore secrets;
    QStringList events;
    Database database(folder.folder(), secrets, [&] { events << QStringLiteral("end"); });
    // Creates both files without a run, so no lock from an earlier run is held.
    database.prepareFirstStart({});
    const QString name = QStringLiteral("blank-path");
    {
        QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        c.setDatabaseName(folder.file(QStringLiteral("DBase.mdb")));
        QVERIFY(c.open());
        // A NULL AccessPath also sends start-up straight to the connection screen.
        runSql(c, QStringLiteral("UPDATE BASEDATOS SET AccessPath = NULL"));
        c.close();
    }
    QSqlDatabase::removeDatabase(name);
    Startup startup(folder.folder(), *dialogs, database);
    startup.setConnectionScreen([&] {
        events << QStringLiteral("connection screen");
        // Closing both connections inside the screen fires the end callback, so the run must stop
        // with Ended and never reach the log-in.
        database.CloseConfigDatabase();
        database.ShutDownDatabase();
    });
    QCOMPARE(startup.run([&] { events << QStringLiteral("login"); }), Startup::Outcome::Ended);
    QCOMPARE(events, (QStringList{QStringLiteral("connection screen"), QStringLiteral("end")}));
    QVERIFY(dialogs->messages.isEmpty()); // no relocation question after the save
}

void tst_startup::relocationYesFindsDefaultFile()
{
    StartupRig rig;
    rig.firstRun();
    // Points AccessPath at a file that does not exist under "moved".
    rig.editConfig(QStringLiteral("UPDATE BASEDATOS SET AccessPath = :p"),
                   {{QStringLiteral("p"), rig.folder.file(QStringLiteral("moved/Kavuro.mdb"))}});
    // Yes lets start-up look for Kavuro.mdb in the program folder, where firstRun left it.
    rig.dialogs->answers << DialogAnswer::Yes;
    QCOMPARE(rig.start(), Startup::Outcome::Started);
    QCOMPARE(rig.relocationQuestions(), 1);
    QCOMPARE(rig.dialogs->messages.size(), 1); // a missing file needs no error list
    QVERIFY(rig.database->MainConnected());
    QCOMPARE(rig.events, QStringList{QStringLiteral("login")});
    rig.database->CloseConfigDatabase();
    // The found path is stored back in BASEDATOS, read after the configuration connection is
    // closed.
    QCOMPARE(rig.storedAccessPath(), rig.folder.file(QStringLiteral("Kavuro.mdb")));
}

void tst_startup::relocationYesRepeatsWhileDefaultIsMissing()
{
    StartupRig rig;
    rig.firstRun();
    // Renaming leaves no file at the default place, so every Yes fails to find it.
    QVERIFY(QFile::rename(rig.folder.file(QStringLiteral("Kavuro.mdb")),
                          rig.folder.file(QStringLiteral("Otro.mdb"))));
    // Yes, Yes, No: each Yes searches, finds nothing and asks again, and No goes on to the
    // connection screen; three questions in all.
    rig.dialogs->answers << DialogAnswer::Yes << DialogAnswer::Yes << DialogAnswer::No;
    QCOMPARE(rig.start(), Startup::Outcome::Started);
    QCOMPARE(rig.relocationQuestions(), 3);
    QCOMPARE(rig.events, (QStringList{QStringLiteral("connection screen"), QStringLiteral("login")}));
    QVERIFY(!rig.database->MainConnected());
    QVERIFY(!QFile::exists(
        rig.folder.file(QStringLiteral("Kavuro.mdb")))); // never created behind the user's back
}

void tst_startup::mainFileThatIsNotADatabase()
{
    StartupRig rig;
    rig.firstRun();
    QFile main(rig.folder.file(QStringLiteral("Kavuro.mdb")));
    // The side files are removed so that only the overwritten main file is seen when it is opened.
    QFile::remove(rig.folder.file(QStringLiteral("Kavuro.mdb-wal")));
    QFile::remove(rig.folder.file(QStringLiteral("Kavuro.mdb-shm")));
    QVERIFY(main.open(QIODevice::WriteOnly | QIODevice::Truncate));
    main.write(QByteArray("Esto no es una base de datos, es un texto cualquiera.").repeated(100));
    main.close();
    rig.dialogs->answers << DialogAnswer::No;
    QCOMPARE(rig.start(), Startup::Outcome::Started);
    // Two messages: first the error list for the bad file, then the relocation question answered
    // with No.
    QCOMPARE(rig.dialogs->messages.size(), 2);
    QVERIFY(
        rig.dialogs->messages[0].text.contains(QStringLiteral("El archivo no es una base de datos válida")));
    QCOMPARE(rig.relocationQuestions(), 1);
    QVERIFY(!rig.database->MainConnected());
}

void tst_startup::bothFlagsOffIsAFailedConnection()
{
    StartupRig rig;
    rig.firstRun();
    // With neither engine flag set, there is nothing to connect to; Yes finds the default file but
    // still fails, and No ends the asking.
    rig.editConfig(QStringLiteral("UPDATE BASEDATOS SET ACCESS = 0, SQLSERVER = 0"));
    rig.dialogs->answers << DialogAnswer::Yes << DialogAnswer::No;
    QCOMPARE(rig.start(), Startup::Outcome::Started);
    QCOMPARE(rig.relocationQuestions(), 2);
    QVERIFY(!rig.database->MainConnected());
    QCOMPARE(rig.events, (QStringList{QStringLiteral("connection screen"), QStringLiteral("login")}));
}

void tst_startup::serverConnection_data()
{
    // Typed texts are consumed one per password prompt; "RIGHT" is replaced by the server's real
    // password at run time.
    QTest::addColumn<QStringList>("typed"); // the passwords typed when asked; "-" cancels
    QTest::addColumn<bool>("accessFlagToo");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("catalogExists");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("errorList"); // the explanation in the provider error list, if one is shown
    QTest::addColumn<int>("refusals");
    QTest::addColumn<int>("relocations");
    const QString right = QStringLiteral("RIGHT");
    QTest::newRow("right password") << QStringList{right} << false << true << true << true << "" << 0 << 0;
    QTest::newRow("both flags: the server wins")
        << QStringList{right} << true << true << true << true << "" << 0 << 0;
    QTest::newRow("refused, then the right one")
        << QStringList{QStringLiteral("equivocada"), right} << false << true << true << true << "" << 1 << 0;
    QTest::newRow("refused, then cancelled") << QStringList{QStringLiteral("equivocada"), QStringLiteral("-")}
                                             << false << true << true << false << "" << 1 << 0;
    // A missing catalog shows the error list and then one relocation question; an unreachable
    // server shows none.
    QTest::newRow("database not found") << QStringList{right} << false << true << false << false
                                        << "La base de datos indicada no existe en el servidor." << 0 << 1;
    QTest::newRow("server unreachable") << QStringList{right} << false << false << true << false
                                        << "No se puede conectar con el servidor de base de datos." << 0 << 0;
}

void tst_startup::serverConnection()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, accessFlagToo);
    QFETCH(bool, reachable);
    QFETCH(bool, catalogExists);
    QFETCH(bool, connected);
    QFETCH(QString, errorList);
    QFETCH(int, refusals);
    QFETCH(int, relocations);
    const auto server = test::PgServer::fromEnvironment();
    if (!server)
        QSKIP("no test PostgreSQL server");
    test::TempPgDatabase catalog(*server);
    StartupRig rig;
    rig.firstRun();
    const QString host = reachable ? server->hostAndPort() : QStringLiteral("127.0.0.1:1");
    rig.editConfig(
        QStringLiteral("UPDATE BASEDATOS SET ACCESS = :a, SQLSERVER = 1, SQLDB = :h, SQLCATALOG = :c, "
                       "SQLUSER = :u"),
        {{QStringLiteral("a"), accessFlagToo ? 1 : 0},
         {QStringLiteral("h"), host},
         {QStringLiteral("c"), catalogExists ? catalog.name() : QStringLiteral("no_existe_kavuro")},
         {QStringLiteral("u"), server->user}});
    for (const QString& text : typed) {
        // "-" becomes std::nullopt, which cancels the password prompt.
        if (text == QLatin1String("-"))
            rig.dialogs->texts << std::nullopt;
        else
            rig.dialogs->texts << (text == QLatin1String("RIGHT") ? server->password : text);
    }
    // A No is ready for a relocation question in the rows that reach one.
    rig.dialogs->answers << DialogAnswer::No;

    QCOMPARE(rig.start(), Startup::Outcome::Started);

    QCOMPARE(rig.database->DatabaseEngine(), QStringLiteral("SQLSERVER"));
    QCOMPARE(rig.database->MainConnected(), connected);
    QVERIFY(rig.dialogs->texts.isEmpty()); // asked once per typed password, no more
    const auto& messages = rig.dialogs->messages;
    // A refusal is a Warning naming the rejected user or password without an error list, told
    // apart by the missing "SQL State" field.
    const int refused = int(std::count_if(messages.cbegin(), messages.cend(), [](const auto& m) {
        return m.text.contains(QStringLiteral("rechazó el usuario o la contraseña")) &&
               m.icon == MessageIcon::Warning && !m.text.contains(QStringLiteral("SQL State"));
    }));
    QCOMPARE(refused, refusals);
    QCOMPARE(rig.relocationQuestions(), relocations);
    // The password must never appear in any message, whether typed or refused.
    for (const auto& m : messages)
        QVERIFY(!m.text.contains(server->password));
    if (!errorList.isEmpty()) {
        QVERIFY2(messages.value(0).text.contains(errorList), qPrintable(messages.value(0).text));
        // The error list must carry a non-empty SQL State.
        QVERIFY2(!messages.value(0).text.contains(QStringLiteral("SQL State: \r\n")),
                 qPrintable(messages[0].text));
    }
    if (connected) {
        QCOMPARE(rig.dialogs->messages.size(), refusals);
        // A successful connection leads to a catalog with exactly one Company row.
        QCOMPARE(
            scalar(rig.database->MainConnection(), QStringLiteral("SELECT COUNT(*) FROM Company")).toInt(),
            1);
        QCOMPARE(rig.events, QStringList{QStringLiteral("login")});
    } else {
        QCOMPARE(rig.events.value(0), QStringLiteral("connection screen"));
    }
}

void tst_startup::handTypedPasswordWhileConfigIsBusy()
{
    // A password typed into BASEDATOS by hand moves to the credential store;
    // with DBase.mdb busy in another program it cannot be cleared there yet,
    // and the start goes on instead of ending abnormally.
    const auto server = test::PgServer::fromEnvironment();
    if (!server)
        QSKIP("no test PostgreSQL server");
    test::TempPgDatabase catalog(*server);
    StartupRig rig;
    rig.firstRun();
    rig.editConfig(
        QStringLiteral("UPDATE BASEDATOS SET ACCESS = 0, SQLSERVER = 1, SQLDB = :h, SQLCATALOG = :c, "
                       "SQLUSER = :u, SQLPASS = :p"),
        {{QStringLiteral("h"), server->hostAndPort()},
         {QStringLiteral("c"), catalog.name()},
         {QStringLiteral("u"), server->user},
         {QStringLiteral("p"), server->password}});
    const QString name = QStringLiteral("busy-holder");
    {
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        holder.setDatabaseName(rig.folder.file(QStringLiteral("DBase.mdb")));
        QVERIFY(holder.open());
        // BEGIN IMMEDIATE plus a write holds DBase.mdb for writing while still letting start-up
        // read it.
        runSql(holder, QStringLiteral("BEGIN IMMEDIATE")); // readers go on, writers wait
        runSql(holder, QStringLiteral("UPDATE BASEDATOS SET RutaLogo = RutaLogo"));

        QCOMPARE(rig.start(), Startup::Outcome::Started);

        runSql(holder, QStringLiteral("ROLLBACK"));
        holder.close();
    }
    QSqlDatabase::removeDatabase(name);
    QVERIFY(rig.database->MainConnected());
    QCOMPARE(rig.events, QStringList{QStringLiteral("login")});
    QVERIFY(rig.dialogs->messages.isEmpty());
    DatabaseChoice key;
    key.SQLDB = server->hostAndPort();
    key.SQLCATALOG = catalog.name();
    key.SQLUSER = server->user;
    // The password is stored under a key built from host, catalog and user, the same fields saved
    // in BASEDATOS.
    QCOMPARE(rig.secrets.read(serverSecretKey(key)), std::optional<QString>(server->password));

    // The next start, with the file free, clears the table's copy.
    rig.database->CloseConfigDatabase();
    // A fresh Database on the now free file, sharing the same secret store.
    rig.reset();
    QCOMPARE(rig.start(), Startup::Outcome::Started);
    QVERIFY(rig.database->MainConnected());
    QVERIFY(rig.database->config().readChoice()->SQLPASS.isEmpty());
}

void tst_startup::errorOutOfAStepIsReported()
{
    // The last resort of the run: whatever a step throws is reported through
    // the dialogs and the run ends with a failure code, not abnormally.
    test::ScopedScriptedDialogs dialogs;
    // AppError carries number 3704, its description and the source "Kavuro".
    const int result = runReportingErrors(*dialogs, QStringLiteral("run"), []() -> int {
        throw AppError(3704, QStringLiteral("La operación no se permite si el objeto está cerrado."),
                       QStringLiteral("Kavuro"));
    });
    QCOMPARE(result, 1);
    QCOMPARE(dialogs->messages.size(), 1);
    const auto& m = dialogs->messages.front();
    QCOMPARE(m.icon, MessageIcon::Critical);
    QVERIFY(m.text.contains(QStringLiteral("3704\r\nLa operación no se permite si el objeto está cerrado.")));
    // The report holds the number and description separated by CRLF and ends with the source,
    // "main" and the step name joined by dots.
    QVERIFY(m.text.endsWith(QStringLiteral("Kavuro.main.run")));
    dialogs->clear();
    // A standard exception that is not an AppError is also reported, giving 1 and one message.
    QCOMPARE(runReportingErrors(*dialogs, QStringLiteral("run"), []() -> int { throw std::bad_alloc(); }), 1);
    QCOMPARE(dialogs->messages.size(), 1);
    // A step that returns normally passes its result through and adds no message.
    QCOMPARE(runReportingErrors(*dialogs, QStringLiteral("run"), [] { return 0; }), 0);
    QCOMPARE(dialogs->messages.size(), 1);
}

void tst_startup::networkShareIsWarnedAtStart()
{
    StartupRig rig;
    rig.firstRun();
    const QString mainFile = rig.folder.file(QStringLiteral("Kavuro.mdb"));
    // Replaces the network check so that only the main file counts as being on a share; the empty
    // function passed after the run puts the real check back.
    setNetworkFileSystemCheck([&](const QString& path) { return path == mainFile; });
    QCOMPARE(rig.start(), Startup::Outcome::Started);
    setNetworkFileSystemCheck({});
    QVERIFY(rig.database->MainConnected());
    // The start still connects but shows a single Warning advising a database server.
    QCOMPARE(rig.dialogs->messages.size(), 1);
    QCOMPARE(rig.dialogs->messages.front().icon, MessageIcon::Warning);
    QCOMPARE(rig.dialogs->messages.front().text, networkShareWarning(mainFile));
    QVERIFY(rig.dialogs->messages.front().text.contains(QStringLiteral("servidor de base de datos")));
    // The real check: a temporary folder is on a local file system.
    QVERIFY(!onNetworkFileSystem(mainFile));
    // A path that does not exist yet must also count as local.
    QVERIFY(!onNetworkFileSystem(rig.folder.file(QStringLiteral("no/existe/aun.mdb"))));
}

void tst_startup::shutDownClosesAndEnds()
{
    StartupRig rig;
    QCOMPARE(rig.start(), Startup::Outcome::Started);
    // Closing the configuration connection first, then shutting down, closes the main connection
    // and fires the end callback last.
    rig.database->CloseConfigDatabase();
    QVERIFY(!rig.database->ConfigConnection().isOpen());
    rig.database->ShutDownDatabase();
    QVERIFY(!rig.database->MainConnection().isOpen());
    QCOMPARE(rig.events.last(), QStringLiteral("end"));
}

void tst_startup::joinPathUsesOneSeparator_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    // Rows cover a Unix root, a drive root, a plain folder and a folder with a trailing separator.
    QTest::newRow("root") << "/"
                          << "/DBase.mdb";
    QTest::newRow("drive root") << "C:\\"
                                << "C:\\DBase.mdb";
    QTest::newRow("plain") << "/opt/kavuro"
                           << "/opt/kavuro/DBase.mdb";
    QTest::newRow("trailing separator") << "/opt/kavuro/"
                                        << "/opt/kavuro/DBase.mdb";
}

void tst_startup::joinPathUsesOneSeparator()
{
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    // The file name is joined with exactly one separator, e.g. "/opt/kavuro/" gives
    // "/opt/kavuro/DBase.mdb", not a doubled slash.
    QCOMPARE(ProgramFolder(folder).ConfigDatabasePath(), expected);
}

// A GUI-less main is enough because every dialog is scripted.
QTEST_GUILESS_MAIN(tst_startup)
#include "tst_startup.moc"
