/*
 * Opens a till screen inside the main MDI window, built on a fresh program folder and database,
 * types a card number and presses the till's records button, once for the points till and once for
 * the wallet till. The records screen must appear while the till is hidden but not closed. After
 * records is closed, asking for the till again must show the very same widget, still holding the
 * typed number, with no new message raised.
 */
#include "Database.h"
#include "MDIForm1.h"
#include "RecordsScreens.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "ScreenTestHelpers.h"
#include "ShellScreens.h"
#include "TestDatabases.h"
#include "TillScreens.h"
#include "frmRegistros.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace kavuro;
using namespace kavuro::test;

// The till screens' "Registros" with the real records screen: the till
// hides, keeping what it shows, and the navigation brings it back as it was.
class tst_recordstill : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void recordsFromTheTillAndBack_data();
    void recordsFromTheTillAndBack();
};

void tst_recordstill::recordsFromTheTillAndBack_data()
{
    QTest::addColumn<QString>("till");
    QTest::addColumn<QString>("screenName");
    QTest::addColumn<QString>("button");
    // Each row pairs the key passed to openScreen with the till screen's object name and its
    // records button, whose name differs between the two tills.
    QTest::newRow("points") << "PUNTOS"
                            << "frmPuntos"
                            << "cmdRegistros";
    QTest::newRow("wallet") << "DEBITO"
                            << "frmMonedero"
                            << "cmdReports";
}

void tst_recordstill::recordsFromTheTillAndBack()
{
    QFETCH(QString, till);
    QFETCH(QString, screenName);
    QFETCH(QString, button);
    TempProgramFolder folder;
    ScopedScriptedDialogs dialogs;
    SessionSecretStore secrets;
    Database database(folder.folder(), secrets);
    database.prepareFirstStart();
    QVERIFY(database.OpenConfigDatabase());
    QVERIFY(database.openMainFile(folder.file(u"Kavuro.mdb"_qs)));
    ScreenContext context(database, *dialogs);
    ScreenRegistry registry;
    registerShellScreens(registry);
    registerTillScreens(registry);
    registerRecordsScreens(registry);
    MDIForm1 window(context, registry, {});
    window.show();

    QVERIFY(window.openScreen(till));
    QPointer<QWidget> tillScreen = visibleWindow(screenName);
    QVERIFY(tillScreen);
    box(tillScreen, u"txtCodigo"_qs)->setText(u"1001"_qs);
    dialogs->clear(); // what the till said on opening (no printer, no rules in this database)
    QTest::mouseClick(child<QPushButton>(tillScreen, button), Qt::LeftButton);
    QPointer<QWidget> records = visibleWindow(u"frmRegistros"_qs);
    QVERIFY(qobject_cast<frmRegistros*>(records.data()));
    QVERIFY(!tillScreen->isVisible());

    QTest::mouseClick(child<QPushButton>(records, u"cmdCerrar"_qs), Qt::LeftButton);
    // The records screen's deletion is deferred, so the posted DeferredDelete events are delivered
    // here before the QPointer is checked for null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!records);
    QVERIFY(tillScreen); // hidden, not closed

    // Opening the same till key again must bring back the hidden widget rather than build a new
    // one.
    QVERIFY(window.openScreen(till));
    QCOMPARE(visibleWindow(screenName), tillScreen.data());
    QCOMPARE(text(tillScreen, u"txtCodigo"_qs), u"1001"_qs);
    // Shown again, not opened again: nothing read or said anew.
    QVERIFY2(dialogs->messages.isEmpty(), qPrintable(dialogs->messageTexts().join(u" / ")));
}

QTEST_MAIN(tst_recordstill)
#include "tst_recordstill.moc"
