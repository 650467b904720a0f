/*
 * Checks that the screen registry, once filled by registerShellScreens and registerTillScreens,
 * gives the log-in form, the main window and the records buttons the screens they ask for. Each
 * test starts from init's fresh program folder, scripted dialogs, configuration and main
 * databases, and session. It then drives the real widgets with clicks and finds the resulting
 * windows among the application's top-level widgets. Deleted screens are detected through QPointer
 * after posted DeferredDelete events are flushed.
 */
#include "Database.h"
#include "MDIForm1.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "ShellScreens.h"
#include "TestDatabases.h"
#include "TillRepository.h"
#include "TillScreens.h"
#include "frmConecta.h"
#include "frmImpresoras.h"
#include "frmLogin.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kavuro;
using namespace kavuro::test;

namespace {

const QString kTillCode = QStringLiteral("0F3E5A7C9B1D2E4F");

template <typename T> T* openWindow()
{
    // Returns the first top-level widget of type T that is visible, so hidden or closed leftovers
    // are skipped; gives nullptr when none matches.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<T*>(window); found && found->isVisible())
            return found;
    return nullptr;
}

} // namespace

// What the shell reaches through the screen registry once the shell's and the
// till's screens are registered.
class tst_registration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void firstLogInOpensTheTillsScreenWithTheTillCode();
    void firstLogInTillsScreenClosedWithoutSaving();
    void navigationOpensTheStoredTill();
    void connectionItemOpensOneWindowThatOnlyCloses();
    void tillRecordsButtonOpensTheRecordsScreen_data();
    void tillRecordsButtonOpensTheRecordsScreen();

private:
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<ScopedScriptedDialogs> m_dialogs;
    SessionSecretStore m_secrets;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<ScreenContext> m_context;
    ScreenRegistry m_registry;
    // Counts calls of the end-program callback handed to Database, so a test can assert that
    // closing a screen did not end the program.
    int m_ended = 0;
};

void tst_registration::init()
{
    // The context holds a reference to the database, so it is destroyed first; resetting the
    // database first would leave the context dangling for a moment.
    m_context.reset();
    m_database.reset();
    m_folder = std::make_unique<TempProgramFolder>();
    m_dialogs = std::make_unique<ScopedScriptedDialogs>();
    m_ended = 0;
    m_database = std::make_unique<Database>(m_folder->folder(), m_secrets, [this] { ++m_ended; });
    m_database->prepareFirstStart();
    QVERIFY(m_database->OpenConfigDatabase());
    QVERIFY(m_database->openMainFile(m_folder->file(QStringLiteral("Kavuro.mdb"))));
    m_context = std::make_unique<ScreenContext>(*m_database, **m_dialogs);
    m_context->setSession({.user = {}, .tillCode = kTillCode, .companyHeader = {}});
    // A fresh registry per test keeps screens added by one data row, such as the records screen,
    // from leaking into the next.
    m_registry = ScreenRegistry();
    registerShellScreens(m_registry);
    registerTillScreens(m_registry);
}

void tst_registration::firstLogInOpensTheTillsScreenWithTheTillCode()
{
    int closedUnsaved = 0;
    frmLogin login(*m_context, m_registry);
    login.setEndProgram([&] { ++closedUnsaved; });
    login.caja();
    QPointer<frmImpresoras> screen = openWindow<frmImpresoras>();
    QVERIFY(screen);
    QCOMPARE(screen->findChild<QLineEdit*>(u"txtCaja"_qs)->text(), login.TillCode());
    // Going through login.caja() with no till row yields exactly one scripted message before
    // anything is clicked.
    QCOMPARE((*m_dialogs)->messages.size(), 1);

    (*m_dialogs)->printers.enqueue(u"Recibos"_qs);
    (*m_dialogs)->printers.enqueue(u"Laser"_qs);
    QTest::mouseClick(screen->findChild<QToolButton*>(u"cmdPOS"_qs), Qt::LeftButton);
    QTest::mouseClick(screen->findChild<QToolButton*>(u"cmdFacturas"_qs), Qt::LeftButton);
    QTest::mouseClick(screen->findChild<QPushButton*>(u"cmdSave"_qs), Qt::LeftButton);
    QVERIFY(login.mainWindow());
    // Saving stored a till row under the log-in's till code and opened the main window through the
    // log-in.
    QVERIFY(TillRepository(m_database->ConfigConnection()).findByCode(login.TillCode()));
    // The screen deletes itself once closed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // QPointer turns null only when the screen was really deleted, not merely hidden.
    QVERIFY(!screen);
    QCOMPARE(closedUnsaved, 0);
}

// Closing the tills screen from the first log-in without saving ends the program once, opens no
// main window and stores no row.
void tst_registration::firstLogInTillsScreenClosedWithoutSaving()
{
    int closedUnsaved = 0;
    frmLogin login(*m_context, m_registry);
    login.setEndProgram([&] { ++closedUnsaved; });
    login.caja();
    QPointer<frmImpresoras> screen = openWindow<frmImpresoras>();
    QVERIFY(screen);
    screen->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!screen);
    QVERIFY(!login.mainWindow());
    QCOMPARE(closedUnsaved, 1);
    QVERIFY(!TillRepository(m_database->ConfigConnection()).findByCode(login.TillCode()));
}

// With a row already stored, the IMPRESORAS entry builds a plain window that loads the stored
// printers and shows no first-use prompt.
void tst_registration::navigationOpensTheStoredTill()
{
    TillRow row;
    row.CajaNombre = kTillCode;
    row.ImpresoraPos = u"Recibos"_qs;
    row.ImpresoraFacturas = u"Laser"_qs;
    TillRepository(m_database->ConfigConnection()).insert(row);
    const ScreenEntry* entry = m_registry.find(u"IMPRESORAS"_qs);
    QVERIFY(entry);
    QCOMPARE(entry->kind, ScreenKind::Window);
    std::unique_ptr<QWidget> screen(entry->create(*m_context, {}, nullptr));
    screen->show();
    QVERIFY(qobject_cast<frmImpresoras*>(screen.get()));
    QCOMPARE(screen->findChild<QLineEdit*>(u"txtPos"_qs)->text(), u"Recibos"_qs);
    QVERIFY((*m_dialogs)->messages.isEmpty());
}

void tst_registration::connectionItemOpensOneWindowThatOnlyCloses()
{
    MDIForm1 window(*m_context, m_registry, {});
    // The second click on the connection item must reuse the window the first click opened; the
    // count below checks for exactly one visible frmConecta.
    window.vbalExplorerBarCtl1_ItemClick(screenkeys::connection());
    window.vbalExplorerBarCtl1_ItemClick(screenkeys::connection());
    QPointer<frmConecta> screen = openWindow<frmConecta>();
    QVERIFY(screen);
    QVERIFY(!screen->isModal());
    int open = 0;
    for (QWidget* top : QApplication::topLevelWidgets())
        open += qobject_cast<frmConecta*>(top) && top->isVisible();
    QCOMPARE(open, 1);
    QTest::mouseClick(screen->findChild<QPushButton*>(u"cmdCancel"_qs), Qt::LeftButton);
    // Cancel only closes the window; the database's end-program callback must not fire.
    QCOMPARE(m_ended, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!screen);
}

void tst_registration::tillRecordsButtonOpensTheRecordsScreen_data()
{
    QTest::addColumn<QString>("till");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("recordsRegistered");
    // Two tills, each with its own records button name, each tried with and without a records
    // screen registered.
    QTest::newRow("points, no records screen yet") << "PUNTOS"
                                                   << "cmdRegistros" << false;
    QTest::newRow("points") << "PUNTOS"
                            << "cmdRegistros" << true;
    QTest::newRow("wallet, no records screen yet") << "DEBITO"
                                                   << "cmdReports" << false;
    QTest::newRow("wallet") << "DEBITO"
                            << "cmdReports" << true;
}

void tst_registration::tillRecordsButtonOpensTheRecordsScreen()
{
    QFETCH(QString, till);
    QFETCH(QString, button);
    QFETCH(bool, recordsRegistered);
    QPointer<QWidget> records;
    if (recordsRegistered)
        m_registry.add(screenkeys::records(), ScreenKind::Window,
                       [&](ScreenContext&, const ScreenArgs&, QWidget* parent) {
                           records = new QWidget(parent);
                           records->setObjectName(u"frmRegistros"_qs);
                           return records.data();
                       });
    MDIForm1 window(*m_context, m_registry, {});
    QVERIFY(window.openScreen(till));
    QWidget* screen = nullptr;
    // Tills are found by object name because openScreen returns only success; if several match,
    // the last visible one is kept.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() &&
            (top->objectName() == u"frmPuntos"_qs || top->objectName() == u"frmMonedero"_qs))
            screen = top;
    QVERIFY(screen);

    QTest::mouseClick(screen->findChild<QPushButton*>(button), Qt::LeftButton);
    // The records open and the till hides, keeping its state; with no
    // records screen the till stays in view.
    QCOMPARE(bool(records) && records->isVisible(), recordsRegistered);
    QCOMPARE(screen->isVisible(), !recordsRegistered);
}

QTEST_MAIN(tst_registration)
#include "tst_registration.moc"
