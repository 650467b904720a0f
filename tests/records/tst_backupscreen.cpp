/*
 * Drives the backup-and-restore screen as a user would, inside an MDI area, once for each engine
 * row that addEngineRows adds. File names and Yes/No answers are queued on the fixture's dialogs
 * object before the click that asks for them, and the messages it records are checked afterwards.
 * The file engine makes a backup, adds a row, and restores it. Refused restores must leave both
 * the data and the screen as they were. The server engine reports missing client tools, explains a
 * restore instead of running it, and writes a real dump.
 */
#include "BackupService.h"
#include "Database.h"
#include "FrmBackup.h"
#include "RecordsListModel.h"
#include "ScreenFixture.h"
#include "ScreenTestHelpers.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillTestData.h"
#include "frmRegistros.h"

#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Adds one transaction stamped now, so each call raises transCount by exactly one.
void storeTrans(EngineFixture& fx)
{
    addTrans(fx.main(), fx.dialect(),
             {.when = QDateTime::currentDateTime(),
              .receipt = QStringLiteral("R"),
              .cashier = QStringLiteral("Ana")});
}

// The backup screen inside a main-window area, as the navigation opens it.
struct OpenScreen
{
    // The frame is shown explicitly after the area so that open() reflects the subwindow's own
    // visibility from the start.
    explicit OpenScreen(ScreenContext& context)
    {
        screen = new FrmBackup(context);
        frame = area.addSubWindow(screen);
        area.resize(800, 600);
        area.show();
        frame->show();
    }
    // Finds the tool button by object name under the screen and left-clicks it, which runs its
    // handler synchronously.
    void click(const QString& button)
    {
        QTest::mouseClick(child<QToolButton>(screen, button), Qt::LeftButton);
    }
    // The QPointer becomes null once the subwindow is deleted, so a screen that closes and
    // destroys itself reads as not open.
    bool open() const { return frame && frame->isVisible(); }

    QMdiArea area;
    // Guarded pointers let the test notice when the screen deletes itself after a successful
    // backup or restore.
    QPointer<FrmBackup> screen;
    QPointer<QMdiSubWindow> frame;
};

} // namespace

// The backup screen's flows and messages on both engines.
class tst_backupscreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every test slot below runs once for each engine row; slots that only apply to one engine
    // skip the others.
    void initTestCase_data() { addEngineRows(); }
    void fileBackupThenRestore();
    void restoreRefusals_data();
    void restoreRefusals();
    void serverMessages();
};

void tst_backupscreen::fileBackupThenRestore()
{
    KAVURO_SCREEN_FIXTURE(fx);
    if (fx.database().engine() != Engine::Sqlite)
        QSKIP("the file engine's copy");
    // The target sits in a subfolder whose name has a space, and the folder is created first
    // because the dialog only hands back a path.
    const QString target = fx.folder().file(u"respaldos/Kavuro copia.mdb"_qs);
    QVERIFY(QDir(fx.folder().path()).mkdir(u"respaldos"_qs));
    storeTrans(fx);
    const qint64 rows = transCount(fx.main());

    OpenScreen backup(fx.context());
    QCOMPARE(backup.screen->windowTitle(), u"Respaldo y Restaurar"_qs);
    QCOMPARE(backup.frame->pos(), QPoint(0, 0));
    // Queued before Command3, whose file dialog takes the next queued name; Text1 then shows that
    // name with native separators.
    fx.dialogs().fileNames.enqueue(target);
    backup.click(u"Command3"_qs);
    QCOMPARE(text(backup.screen, u"Text1"_qs), QDir::toNativeSeparators(target));
    backup.click(u"Command1"_qs);
    // A successful backup produces a single Ok message and closes the screen.
    QCOMPARE(fx.dialogs().messageTexts(), QStringList{u"La Base de Datos se respaldo exitosamente "_qs});
    QCOMPARE(fx.dialogs().messages.first().buttons, MessageButtons::Ok);
    QVERIFY(!backup.open());
    QVERIFY(QFile::exists(target));

    // Later: more rows, then the backup comes back from the remembered path.
    storeTrans(fx);
    fx.dialogs().clear();
    OpenScreen restore(fx.context());
    // A freshly opened screen shows the path remembered from the backup.
    QCOMPARE(text(restore.screen, u"Text1"_qs), QDir::toNativeSeparators(target));
    fx.dialogs().answers << DialogAnswer::Yes; // asked before the data is replaced
    restore.click(u"Command4"_qs);
    // Two messages are expected: the Yes/No question, then the success text, which also names the
    // copy taken before the data is replaced.
    QCOMPARE(fx.dialogs().messages.size(), 2);
    QCOMPARE(fx.dialogs().messages.first().buttons, MessageButtons::YesNo);
    QVERIFY(fx.dialogs().messages.last().text.startsWith(u"La Base de Datos se restauro existosamente\r\n"_qs));
    QVERIFY(fx.dialogs().messages.last().text.contains(u"Kavuro-antes-de-restaurar-"_qs));
    QVERIFY(!restore.open());
    // With one row at backup time, the second storeTrans makes two, and the restore brings the
    // count back to one.
    QCOMPARE(transCount(fx.database().MainConnection()), rows);

    // The screens go on working on the restored database.
    fx.dialogs().clear();
    // A records screen opened on the same context reads the restored database without raising any
    // message.
    frmRegistros records(fx.context());
    QCOMPARE(records.records().rowCount(), int(rows));
    QVERIFY(fx.dialogs().messages.isEmpty());
}

void tst_backupscreen::restoreRefusals_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("message");
    // A non-empty message must match exactly; an empty one only requires that the single message
    // is not the restore-done text.
    QTest::newRow("missing file") << QByteArray() << "El archivo no existe";
    QTest::newRow("not a database") << QByteArray("no soy una base de datos") << "";
}

void tst_backupscreen::restoreRefusals()
{
    KAVURO_SCREEN_FIXTURE(fx);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    if (!content.isEmpty() && fx.database().engine() != Engine::Sqlite)
        QSKIP("the server engine checks no file");
    storeTrans(fx);
    const qint64 rows = transCount(fx.main());
    const QString path = fx.folder().file(u"elegido.mdb"_qs);
    // In the missing-file row nothing is written, so the chosen path does not exist.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    OpenScreen screen(fx.context());
    fx.dialogs().fileNames.enqueue(path);
    screen.click(u"Command3"_qs);
    screen.click(u"Command4"_qs);
    // Exactly one message is expected, while the screen stays open and the row count is unchanged.
    QCOMPARE(fx.dialogs().messages.size(), 1);
    if (!message.isEmpty())
        QCOMPARE(fx.dialogs().messages.first().text, message);
    else
        QVERIFY(fx.dialogs().messages.first().text != BackupService::restoreDone());
    QVERIFY(screen.open());
    QCOMPARE(transCount(fx.database().MainConnection()), rows);
}

void tst_backupscreen::serverMessages()
{
    KAVURO_SCREEN_FIXTURE(fx);
    if (fx.database().engine() != Engine::Postgres)
        QSKIP("the server engine's messages");
    const QString target = fx.folder().file(u"kavuro.backup"_qs);
    OpenScreen screen(fx.context());
    QVERIFY(child<QWidget>(screen.screen, u"lblServidor"_qs)->isVisible());
    fx.dialogs().fileNames.enqueue(target);
    screen.click(u"Command3"_qs);

    // Without the client tools: said, and the screen stays.
    QTemporaryDir noTools;
    // Pointing the tools folder at an empty temporary folder leaves no pg_dump to find.
    screen.screen->setServerToolsFolder(noTools.path());
    screen.click(u"Command1"_qs);
    QCOMPARE(fx.dialogs().messages.size(), 1);
    QVERIFY2(fx.dialogs().messages.first().text.contains(u"No se encontró pg_dump"),
             qPrintable(fx.dialogs().messages.first().text));
    QVERIFY(screen.open());
    // The failed backup must not leave even an empty target file behind.
    QVERIFY(!QFile::exists(target));

    // A restore is explained, never run; the screen stays.
    fx.dialogs().clear();
    // An empty file at the target gives the restore a file to name in its explanation.
    QFile(target).open(QIODevice::WriteOnly);
    screen.click(u"Command4"_qs);
    QCOMPARE(fx.dialogs().messages.size(), 1);
    const QString explained = fx.dialogs().messages.first().text;
    QVERIFY2(explained.contains(u"pg_restore --clean --if-exists --no-owner"), qPrintable(explained));
    QVERIFY2(explained.contains(QDir::toNativeSeparators(target)), qPrintable(explained));
    QVERIFY(screen.open());

    // With them: a custom-format dump, and the screen closes.
    QFile::remove(target);
    fx.dialogs().clear();
    // Clearing the folder setting lets the backup find pg_dump, as the success message checked
    // below requires.
    screen.screen->setServerToolsFolder({});
    screen.click(u"Command1"_qs);
    QCOMPARE(fx.dialogs().messageTexts(), QStringList{BackupService::backupDone()});
    QVERIFY(!screen.open());
    QFile dump(target);
    QVERIFY(dump.open(QIODevice::ReadOnly));
    // The file must start with the five-byte signature of a pg_dump custom-format archive.
    QCOMPARE(dump.read(5), QByteArray("PGDMP"));
}

QTEST_MAIN(tst_backupscreen)
#include "tst_backupscreen.moc"
