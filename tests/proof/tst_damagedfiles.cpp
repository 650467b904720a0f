// The program's files in bad shape: a main database that is not one, cut
// short or unwritable, a missing configuration database, and a disk that
// fills up during a backup and an export. Each ends in a Spanish message,
// without a crash and without losing what was committed before.
#include "DamageKit.h"
#include "FrmBackup.h"
#include "RecordsExport.h"
#include "RecordsListModel.h"
#include "ScreenContext.h"
#include "ScreenTestHelpers.h"
#include "Sql.h"
#include "Startup.h"
#include "TestDatabases.h"
#include "TillTestData.h"
#include "frmRegistros.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

using namespace kavuro;
using namespace kavuro::test;

namespace {

const QString kMain = QStringLiteral("Kavuro.mdb");
const QString kConfig = QStringLiteral("DBase.mdb");

// Committed till rows, enough of them that the file spans many pages.
void commitRows(const QSqlDatabase& db, const SqlDialect& dialect, int count)
{
    TransactionGuard transaction(db, dialect);
    for (int i = 0; i < count; ++i)
        runSql(db,
               QStringLiteral(
                   "INSERT INTO TransTab (sDate, RetailerNum, CardSerial, CustomerNum, Point, SumAmount, "
                   "Amount, PosReceiptNum, AuthorizationNum, Cashier, CashierID) VALUES (:when, 'Centro', "
                   "'1001', 'CustomerNum', NULL, NULL, :amount, :receipt, '', 'Ana', 1)"),
               {{QStringLiteral("when"), dialect.dateTimeValue(QDateTime::currentDateTime().addSecs(-60))},
                {QStringLiteral("amount"), QStringLiteral("%1.25").arg(i)},
                {QStringLiteral("receipt"), QStringLiteral("R-%1").arg(i, 6, 10, QLatin1Char('0'))}});
    transaction.commit();
}

// The rows of a main database file, read on a connection of the test's own
// (-1 when it cannot be read).
qint64 rowsInFile(const QString& path)
{
    const QString name = QStringLiteral("count-rows");
    qint64 rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open()) {
            try {
                if (scalar(db, QStringLiteral("PRAGMA integrity_check")).toString() == QLatin1String("ok"))
                    rows = transCount(db);
            } catch (const AppError&) {
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// A program folder started the way the program starts, with scripted dialogs.
struct StartRig
{
    explicit StartRig(const QString& path) : folder(path) { reset(); }
    void reset()
    {
        database.reset();
        database = std::make_unique<Database>(folder, secrets, [this] { events << QStringLiteral("end"); });
    }
    Startup::Outcome start()
    {
        Startup startup(folder, *dialogs, *database);
        startup.setConnectionScreen([this] { events << QStringLiteral("connection screen"); });
        return startup.run([this] { events << QStringLiteral("login"); });
    }
    // Ends the run: both connections closed, the WAL folded into the file.
    void end()
    {
        database.reset();
        reset();
        events.clear();
        dialogs->clear();
    }
    QString file(const QString& name) const { return folder.file(name); }

    ProgramFolder folder;
    ScopedScriptedDialogs dialogs;
    SessionSecretStore secrets;
    QStringList events;
    std::unique_ptr<Database> database;
};

// A first run in a fresh folder, with rows committed into its main database.
qint64 firstRunWithRows(StartRig& rig, int rows)
{
    if (rig.start() != Startup::Outcome::Started || !rig.database->MainConnected())
        return -1;
    commitRows(rig.database->MainConnection(), rig.database->dialect(), rows);
    const qint64 committed = transCount(rig.database->MainConnection());
    rig.end();
    return committed;
}

QString allMessages(const ScriptedDialogs& dialogs)
{
    return dialogs.messageTexts().join(QStringLiteral("\n---\n"));
}

// The backup screen inside a main-window area, as the navigation opens it.
struct BackupScreen
{
    explicit BackupScreen(ScreenContext& context)
    {
        screen = new FrmBackup(context);
        frame = area.addSubWindow(screen);
        area.show();
        frame->show();
    }
    void backupTo(ScriptedDialogs& dialogs, const QString& target)
    {
        dialogs.fileNames.enqueue(target);
        QTest::mouseClick(child<QToolButton>(screen, QStringLiteral("Command3")), Qt::LeftButton);
        QTest::mouseClick(child<QToolButton>(screen, QStringLiteral("Command1")), Qt::LeftButton);
    }
    QMdiArea area;
    QPointer<FrmBackup> screen;
    QPointer<QMdiSubWindow> frame;
};

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class tst_damagedfiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mainDatabaseDamaged_data();
    void mainDatabaseDamaged();
    void mainDatabaseReadOnly_data();
    void mainDatabaseReadOnly();
    void configDatabaseMissing();
    void diskFullDuringBackup();
    void diskFullDuringExport();
};

void tst_damagedfiles::mainDatabaseDamaged_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("explanation"); // what the error list says
    QTest::newRow("a text file") << "text"
                                 << "El archivo no es una base de datos válida o está dañado.";
    QTest::newRow("cut in half") << "half"
                                 << "El archivo no es una base de datos válida o está dañado.";
}

// The start says why the file cannot be used, asks where the database is,
// and leaves the damaged file as it found it.
void tst_damagedfiles::mainDatabaseDamaged()
{
    QFETCH(QString, damage);
    QFETCH(QString, explanation);
    TempProgramFolder temp;
    StartRig rig(temp.path());
    QVERIFY(firstRunWithRows(rig, 3000) == 3000);
    const QString main = rig.file(kMain);
    QVERIFY(!QFile::exists(main + QStringLiteral("-wal")) ||
            QFileInfo(main + QStringLiteral("-wal")).size() == 0);
    QFile file(main);
    if (damage == QLatin1String("text")) {
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray("Lista de precios de la tienda, no una base de datos.\n").repeated(200));
    } else {
        const qint64 half = file.size() / 2;
        QVERIFY(half > 64 * 1024);
        QVERIFY(file.resize(half));
    }
    file.close();
    const QByteArray damaged = fileDigest(main);

    rig.dialogs->answers << DialogAnswer::No; // not the default file: the connection screen
    QCOMPARE(rig.start(), Startup::Outcome::Started);
    QVERIFY(!rig.database->MainConnected());
    const auto& messages = rig.dialogs->messages;
    QVERIFY2(!messages.isEmpty() && messages.front().text.contains(explanation),
             qPrintable(allMessages(*rig.dialogs)));
    QVERIFY(rig.events.contains(QStringLiteral("connection screen")));
    QCOMPARE(rig.events.last(), QStringLiteral("login")); // the run goes on, without a main database
    rig.end();
    QCOMPARE(fileDigest(main), damaged); // not repaired, replaced or emptied behind the user's back
}

void tst_damagedfiles::mainDatabaseReadOnly_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("file and folder without write permission") << "mode";
    QTest::newRow("immutable file and folder") << "immutable";
    QTest::newRow("read-only mount") << "mount";
}

// An unwritable main database: the start or the first write says so in
// Spanish, nothing is lost, and once it is writable again all is there.
void tst_damagedfiles::mainDatabaseReadOnly()
{
    QFETCH(QString, how);
    TempProgramFolder temp;
    // The main database in a folder of its own, so only it is unwritable.
    const QString dataFolder = temp.path() + QStringLiteral("/datos");
    QVERIFY(QDir().mkpath(dataFolder));
    StartRig rig(temp.path());
    QCOMPARE(firstRunWithRows(rig, 200), 200);
    const QString main = dataFolder + u'/' + kMain;
    QVERIFY(QFile::rename(rig.file(kMain), main));
    {
        QVERIFY(rig.start() == Startup::Outcome::Started);
        runSql(rig.database->ConfigConnection(), QStringLiteral("UPDATE BASEDATOS SET AccessPath = :p"),
               {{QStringLiteral("p"), main}});
        rig.end();
    }
    const QByteArray before = fileDigest(main);

    std::unique_ptr<ImmutableFiles> immutable;
    std::unique_ptr<ReadOnlyBind> bind;
    if (how == QLatin1String("mode")) {
        QVERIFY(QFile::setPermissions(main, QFileDevice::ReadOwner));
        QVERIFY(QFile::setPermissions(dataFolder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    } else if (how == QLatin1String("immutable")) {
        immutable = std::make_unique<ImmutableFiles>(QStringList{main, dataFolder});
        if (!immutable->applied())
            QSKIP(qPrintable(immutable->skipReason()));
    } else {
        bind = std::make_unique<ReadOnlyBind>(dataFolder);
        if (!bind->applied())
            QSKIP(qPrintable(bind->skipReason()));
    }
    const bool unwritable = folderRefusesWrites(dataFolder);
    if (!unwritable) {
        QFile::setPermissions(dataFolder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile::setPermissions(main, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QSKIP(
            "mode bits do not stop this user (root); the immutable and read-only mount rows prove the case");
    }

    rig.dialogs->answers << DialogAnswer::No;
    QCOMPARE(rig.start(), Startup::Outcome::Started);
    const QString said = allMessages(*rig.dialogs);
    qInfo().noquote() << "the program said:" << said;
    if (rig.database->MainConnected()) {
        // Opened for reading: the first operation that writes says why it cannot.
        rig.dialogs->clear();
        bool refused = false;
        try {
            commitRows(rig.database->MainConnection(), rig.database->dialect(), 1);
        } catch (const AppError& e) {
            refused = true;
            QVERIFY2(e.description().contains(QStringLiteral("solo lectura")), qPrintable(e.description()));
        }
        QVERIFY(refused);
    } else {
        QVERIFY2(said.contains(QStringLiteral("solo lectura")), qPrintable(said));
        QVERIFY(rig.events.contains(QStringLiteral("connection screen")));
    }
    rig.end();
    immutable.reset();
    bind.reset();
    QFile::setPermissions(dataFolder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(main, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(fileDigest(main), before);

    // Writable again: the next start finds every committed row.
    QCOMPARE(rig.start(), Startup::Outcome::Started);
    QVERIFY2(rig.database->MainConnected(), qPrintable(allMessages(*rig.dialogs)));
    QCOMPARE(transCount(rig.database->MainConnection()), qint64(200));
    commitRows(rig.database->MainConnection(), rig.database->dialect(), 1);
    rig.end();
    QCOMPARE(rowsInFile(main), qint64(201));
}

// DBase.mdb gone: the start makes it again around the main database that is
// still there, says so, and every committed row is found.
void tst_damagedfiles::configDatabaseMissing()
{
    TempProgramFolder temp;
    StartRig rig(temp.path());
    QCOMPARE(firstRunWithRows(rig, 50), 50);
    QVERIFY(QFile::remove(rig.file(kConfig)));

    QCOMPARE(rig.start(), Startup::Outcome::Started);
    QVERIFY(QFile::exists(rig.file(kConfig)));
    QVERIFY(rig.database->MainConnected());
    QCOMPARE(transCount(rig.database->MainConnection()), qint64(50));
    const QString said = allMessages(*rig.dialogs);
    QVERIFY2(said.contains(QStringLiteral("DBase.mdb")) &&
                 said.contains(QStringLiteral("pantalla de conexión")),
             qPrintable(said));
    QCOMPARE(rig.events, QStringList{QStringLiteral("login")});
    rig.end();
    QCOMPARE(rowsInFile(rig.file(kMain)), qint64(50));
}

// The backup's folder fills up: the screen says the disk is full, leaves no
// half file, the database keeps its rows, and with room again it works.
void tst_damagedfiles::diskFullDuringBackup()
{
    SmallDisk disk(QStringLiteral("256k"));
    if (!disk.mounted())
        QSKIP(qPrintable(disk.skipReason()));
    EngineFixture fx(Engine::Sqlite);
    QVERIFY(fx.ready());
    commitRows(fx.main(), fx.dialect(), 600);
    const qint64 rows = transCount(fx.main());
    ScreenContext context(fx.database(), fx.dialogs());
    const QString target = disk.file(QStringLiteral("Respaldo Kavuro.mdb"));
    QVERIFY(disk.fillLeaving(16 * 1024));

    {
        BackupScreen backup(context);
        backup.backupTo(fx.dialogs(), target);
        const auto& messages = fx.dialogs().messages;
        QCOMPARE(messages.size(), 1);
        qInfo().noquote() << "the program said:" << messages.front().text;
        QVERIFY2(messages.front().text.contains(QStringLiteral("disco está lleno")),
                 qPrintable(messages.front().text));
        QCOMPARE(messages.front().icon, MessageIcon::Warning);
        QVERIFY(backup.frame->isVisible()); // the screen stays to try again
        QCOMPARE(filesIn(disk.path()), QStringList{QStringLiteral(".ballast")});
    }
    QCOMPARE(transCount(fx.main()), rows);

    // Room again: the same session backs up, and the copy holds every row.
    disk.emptyBallast();
    fx.dialogs().clear();
    commitRows(fx.main(), fx.dialect(), 1);
    {
        BackupScreen backup(context);
        backup.backupTo(fx.dialogs(), target);
        QCOMPARE(fx.dialogs().messageTexts(), QStringList{BackupService::backupDone()});
    }
    QCOMPARE(rowsInFile(target), rows + 1);
}

// The export's folder (the program folder) fills up: a clear message, no
// half workbook, and with room again the same screen exports.
void tst_damagedfiles::diskFullDuringExport()
{
    SmallDisk disk(QStringLiteral("4m"));
    if (!disk.mounted())
        QSKIP(qPrintable(disk.skipReason()));
    ScopedScriptedDialogs dialogs;
    SessionSecretStore secrets;
    Database database(ProgramFolder(disk.path()), secrets);
    database.prepareFirstStart();
    QVERIFY(database.OpenConfigDatabase());
    QVERIFY(database.openMainFile(disk.file(kMain)));
    commitRows(database.MainConnection(), database.dialect(), 1500);
    const qint64 rows = transCount(database.MainConnection());
    ScreenContext context(database, *dialogs);
    const QString workbook = RecordsExport::fileName(disk.path(), context.now().date());

    frmRegistros screen(context);
    QVERIFY(QTest::qWaitFor([&] { return !screen.filling(); }, 60000));
    QCOMPARE(screen.records().rowCount(), int(rows));
    const QStringList before = filesIn(disk.path());
    QVERIFY(disk.fillLeaving(16 * 1024));
    QTest::mouseClick(child<QToolButton>(&screen, QStringLiteral("cmdexport")), Qt::LeftButton);
    QCOMPARE(dialogs->messages.size(), 1);
    const auto& failed = dialogs->messages.front();
    qInfo().noquote() << "the program said:" << failed.text;
    QVERIFY(failed.text.startsWith(QStringLiteral("No se pudo exportar el archivo de Excel.")));
    QVERIFY2(failed.text.contains(QRegularExpression(QStringLiteral("lleno|espacio en el disco"))),
             qPrintable(failed.text));
    QCOMPARE(failed.icon, MessageIcon::Critical);
    QVERIFY(!QFile::exists(workbook));
    QCOMPARE(filesIn(disk.path()), QStringList{QStringLiteral(".ballast")} + before);
    QCOMPARE(transCount(database.MainConnection()), rows);

    disk.emptyBallast();
    dialogs->clear();
    QTest::mouseClick(child<QToolButton>(&screen, QStringLiteral("cmdexport")), Qt::LeftButton);
    QCOMPARE(dialogs->messageTexts(), QStringList{RecordsExport::successMessage(workbook)});
    QVERIFY(QFileInfo(workbook).size() > 0);
}

QTEST_MAIN(tst_damagedfiles)
#include "tst_damagedfiles.moc"
