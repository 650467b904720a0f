/*
 * Drives the main window end to end. A backup is taken from the backup screen, and a wallet load
 * through the till window then raises the card's balance. A restore is declined and then accepted
 * while that till window stays open. Shop builds the database, one card, one till row and a
 * cashier session before the registry is filled, so every screen opened later finds them. Scripted
 * dialogs record each message and hand out the queued answers, which is how the test reads the
 * restore question and says yes to it.
 */
#include "BackupService.h"
#include "Database.h"
#include "FrmBackup.h"
#include "MDIForm1.h"
#include "RecordsScreens.h"
#include "ScreenContext.h"
#include "ScreenRegistry.h"
#include "ScreenTestHelpers.h"
#include "ShellScreens.h"
#include "TestDatabases.h"
#include "TillRepository.h"
#include "TillScreens.h"
#include "TillTestData.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTest>
#include <QToolButton>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// One code names both the till row inserted in the config database and the session's till, so the
// till screen finds its own till.
const QString kTillCode = QStringLiteral("CAJA-PRUEBA-0001");

// A shop's PC with the real screens: a card with 100.00 in its wallet and a
// cashier logged in on this PC's till.
struct Shop
{
    // Order matters: the config database must be open before the till row goes into it, and the
    // main file before the company and card rows. A failing QVERIFY returns from the constructor
    // at once, leaving the later steps undone.
    Shop()
    {
        database.prepareFirstStart();
        QVERIFY(database.OpenConfigDatabase());
        QVERIFY(database.openMainFile(folder.file(QStringLiteral("Kavuro.mdb"))));
        setCompany(database.MainConnection(), database.dialect(), {});
        addCard(database.MainConnection(), database.dialect(), {.wallet = Money::fromHundredths(10000)});
        TillRow till;
        till.CajaNombre = kTillCode;
        TillRepository(database.ConfigConnection()).insert(till);
        context.setSession({.user = cashier(), .tillCode = kTillCode, .companyHeader = {}});
        registerShellScreens(registry);
        registerTillScreens(registry);
        registerRecordsScreens(registry);
    }
    // Reads card 1001's wallet straight from the main connection, so it shows whatever the screens
    // committed.
    Money wallet() const { return balancesOf(database.MainConnection(), QStringLiteral("1001")).wallet; }

    // Members are built in declaration order: database needs folder, dialogs and secrets already
    // made, and context needs database, so this order must stay.
    TempProgramFolder folder;
    ScopedScriptedDialogs dialogs;
    SessionSecretStore secrets;
    Database database{folder.folder(), *dialogs, secrets};
    ScreenContext context{database, *dialogs};
    ScreenRegistry registry;
};

// The backup screen opened from the navigation, with its path set.
FrmBackup* openBackupScreen(MDIForm1& window, const QString& path)
{
    // Destroys widgets already scheduled with deleteLater, so a screen pending deletion cannot be
    // picked up by the search below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!window.openScreen(QStringLiteral("RESPALDO")))
        return nullptr;
    FrmBackup* screen = nullptr;
    // Keeps the last visible FrmBackup among the window's children; hidden ones are skipped, and
    // null is returned when none is visible.
    for (FrmBackup* open : window.findChildren<FrmBackup*>())
        if (open->isVisible())
            screen = open;
    if (screen)
        box(screen, QStringLiteral("Text1"))->setText(QDir::toNativeSeparators(path));
    return screen;
}

// Types 1001 over whatever txtCodigo held (selectAll makes the keys replace it), confirms with
// Return, then enters the amount in txtAdd. Amounts are whole units: 50 takes 10000 hundredths to
// 15000.
void walletLoad(QWidget* till, const QString& amount)
{
    auto* code = box(till, QStringLiteral("txtCodigo"));
    code->setFocus();
    code->selectAll();
    QTest::keyClicks(code, QStringLiteral("1001"));
    QTest::keyClick(code, Qt::Key_Return);
    type(till, QStringLiteral("txtAdd"), amount, Qt::Key_Return);
}

// Only files whose names start with the safety-copy prefix are listed; an empty list means no copy
// was made.
QStringList safetyCopies(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("Kavuro-antes-de-restaurar-*")}, QDir::Files);
}

} // namespace

// A restore made through the main window while a till window stays open:
// asked first, and the till goes on working on the restored data.
class tst_restoretill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tillWindowWorksOnTheRestoredData();
};

// The backup holds 100.00 and the load of 50 makes the live data differ from it. The restore must
// bring 100.00 back, and the loads of 25 and 5 must then give 125.00 and 130.00, which shows the
// till left open writes to the restored data.
void tst_restoretill::tillWindowWorksOnTheRestoredData()
{
    Shop shop;
    MDIForm1 window(shop.context, shop.registry, {});
    window.show();
    const QString backup = shop.folder.file(QStringLiteral("respaldo.mdb"));
    FrmBackup* screen = openBackupScreen(window, backup);
    QVERIFY(screen);
    QTest::mouseClick(child<QToolButton>(screen, QStringLiteral("Command1")), Qt::LeftButton);
    // Command1 takes the backup; its only message must be the backup-done text.
    QCOMPARE(shop.dialogs->messageTexts(), QStringList{BackupService::backupDone()});

    QVERIFY(window.openScreen(QStringLiteral("DEBITO")));
    // QPointer turns null if the window is destroyed, so the later till && isVisible check catches
    // a restore that closed it.
    QPointer<QWidget> till = visibleWindow(QStringLiteral("frmMonedero"));
    QVERIFY(till);
    walletLoad(till, QStringLiteral("50"));
    QCOMPARE(shop.wallet(), Money::fromHundredths(15000));

    // Declined: nothing changes.
    shop.dialogs->clear();
    screen = openBackupScreen(window, backup);
    QVERIFY(screen);
    // No answer is queued here, and the checks below show the restore did not happen and no safety
    // copy was made.
    QTest::mouseClick(child<QToolButton>(screen, QStringLiteral("Command4")), Qt::LeftButton);
    QCOMPARE(shop.dialogs->messages.size(), 1);
    const auto question = shop.dialogs->messages.front();
    QCOMPARE(question.icon, MessageIcon::Question);
    QCOMPARE(question.buttons, MessageButtons::YesNo);
    QVERIFY2(question.text.contains(QDir::toNativeSeparators(backup)), qPrintable(question.text));
    // The question shows the backup file's modification time in the current locale's format, to
    // the minute.
    QVERIFY(
        question.text.contains(QLocale().toString(QFileInfo(backup).lastModified(), u"dd/MM/yyyy HH:mm")));
    QVERIFY(question.text.contains(
        QDir::toNativeSeparators(shop.folder.file(QStringLiteral("Kavuro-antes-de-restaurar-")))));
    QCOMPARE(shop.wallet(), Money::fromHundredths(15000));
    QCOMPARE(safetyCopies(shop.folder.path()), QStringList());

    // Agreed: the backup's data is back, and the message names the safety copy.
    shop.dialogs->clear();
    // Queues the Yes that the restore question will consume.
    shop.dialogs->answers << DialogAnswer::Yes;
    QTest::mouseClick(child<QToolButton>(screen, QStringLiteral("Command4")), Qt::LeftButton);
    const QStringList copies = safetyCopies(shop.folder.path());
    QCOMPARE(copies.size(), 1);
    const QString safety = shop.folder.file(copies[0]);
    // The first message is the question, naming the safety copy's full path; the last joins the
    // done text and the copy note with CRLF.
    QVERIFY(shop.dialogs->messages.front().text.contains(QDir::toNativeSeparators(safety)));
    QCOMPARE(shop.dialogs->messages.last().text,
             BackupService::restoreDone() + QStringLiteral("\r\n") + BackupService::safetyCopyNote(safety));
    QCOMPARE(shop.wallet(), Money::fromHundredths(10000));

    // The till window left open works on the restored data.
    QVERIFY(till && till->isVisible());
    shop.dialogs->clear();
    walletLoad(till, QStringLiteral("25"));
    // No messages at all means the load raised no error on the restored data.
    QVERIFY2(shop.dialogs->messages.isEmpty(), qPrintable(shop.dialogs->messageTexts().join(u" / ")));
    QCOMPARE(shop.wallet(), Money::fromHundredths(12500));

    // Brought up again from the navigation, it is the same window, and it works.
    QVERIFY(window.openScreen(QStringLiteral("DEBITO")));
    // Opening DEBITO again must bring back the same widget, not build a second one.
    QCOMPARE(visibleWindow(QStringLiteral("frmMonedero")), till.data());
    walletLoad(till, QStringLiteral("5"));
    QVERIFY2(shop.dialogs->messages.isEmpty(), qPrintable(shop.dialogs->messageTexts().join(u" / ")));
    QCOMPARE(shop.wallet(), Money::fromHundredths(13000));
}

QTEST_MAIN(tst_restoretill)
#include "tst_restoretill.moc"
