/*
 * Exercises the tills screen frmImpresoras and TillRepository against an SQLite configuration
 * database that TillsFixture opens for a fixed till code. The tests cover the first-use path from
 * log-in, editing the stored row, the order of required-field checks and when stored printers are
 * reloaded. They also cover binding and date reading in the repository, plus two optional tests
 * that need a real CUPS queue named by KAVURO_TEST_PRINTER. Scripted dialogs answer messages and
 * printer choices from queues; SwitchedDialogs lets a single call go to the real desktop dialogs
 * instead.
 */
#include "Database.h"
#include "QtDialogs.h"
#include "ScreenContext.h"
#include "ScreenFixture.h"
#include "ScreenKeys.h"
#include "ScreenTestHelpers.h"
#include "Seed.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillRepository.h"
#include "frmImpresoras.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSqlRecord>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace kavuro;
using namespace kavuro::test;

namespace {

const QString kTillCode = QStringLiteral("4B1D9C07E2A35F68");
const QString kFirstUse =
    QStringLiteral("Primer Ingreso al sistema! Por Favor llene los campos solicitados y agrege "
                   "la impresoras que seran usadas por el sistema");
const QString kAdded = QStringLiteral("Las Impresoras se agregaron con exito");
const QString kUpdated = QStringLiteral("Las Impresoras se actualizaron con exito");

// A program folder with DBase.mdb open, as after start-up.
struct TillsFixture : ScreenFixture
{
    // Opens only the configuration database and sets the session's till code; qFatal aborts the
    // whole run, because no test here can work without that database.
    TillsFixture() : ScreenFixture(Engine::Sqlite, Opening::ConfigOnly)
    {
        setTill(kTillCode);
        if (!ready())
            qFatal("configuration database did not open");
    }

    // Reads every till row ordered by CajaID, so rows[0] is the first inserted and a stray extra
    // row shows up in the size checks.
    QList<QSqlRecord> rows() const
    {
        QList<QSqlRecord> result;
        QSqlQuery query = runSql(config(), QStringLiteral("SELECT * FROM Impresoras_Tabla ORDER BY CajaID"));
        while (query.next())
            result << query.record();
        return result;
    }

    // Stores a till row for kTillCode with start date 2023-11-02 and returns its CajaID, which the
    // edit test compares with txtID.
    qint64 addTill(const QString& pos, const QString& reports) const
    {
        return test::addTill(config(), kTillCode, pos, reports, QDate(2023, 11, 2));
    }
};

void clickSave(QWidget* screen)
{
    QTest::mouseClick(child<QPushButton>(screen, "cmdSave"), Qt::LeftButton);
}

// Dialogs that go to the scripted ones or, while `real` is set, to the real ones.
class SwitchedDialogs final : public Dialogs
{
public:
    // Every Dialogs call is forwarded through target(), so switching `real` on and off changes the
    // destination between two calls without rebuilding the screen's context.
    explicit SwitchedDialogs(Dialogs& scripted) : m_scripted(scripted) {}
    Dialogs* real = nullptr;

    DialogAnswer message(const QString& text, MessageIcon icon, const QString& title,
                         MessageButtons buttons) override
    {
        return target().message(text, icon, title, buttons);
    }
    QString openFileName(const QString& title, const QString& filter, const QString& folder) override
    {
        return target().openFileName(title, filter, folder);
    }
    QStringList openFileNames(const QString& title, const QString& filter, const QString& folder) override
    {
        return target().openFileNames(title, filter, folder);
    }
    QString saveFileName(const QString& title, const QString& filter, const QString& folder) override
    {
        return target().saveFileName(title, filter, folder);
    }
    std::optional<QString> choosePrinter(const QString& current) override
    {
        return target().choosePrinter(current);
    }
    std::optional<QString> askText(const QString& title, const QString& label, bool secret) override
    {
        return target().askText(title, label, secret);
    }
    bool openWithAssociatedProgram(const QUrl& url) override
    {
        return target().openWithAssociatedProgram(url);
    }

private:
    // A null `real` means the scripted dialogs answer; the pointer is not owned, so the caller
    // must clear it before the real dialogs go away.
    Dialogs& target() { return real ? *real : m_scripted; }
    Dialogs& m_scripted;
};

} // namespace

// The tills screen: the first log-in's path, editing the stored row, the
// reload rule, the required fields and the printers of a real CUPS queue.
class tst_tills : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstLogInAddsTheRowAndOpensTheMainWindow();
    void editsTheStoredRowAndStaysOpen();
    void requiredFieldsInOrder_data();
    void requiredFieldsInOrder();
    void displayingAgainRestoresTheStoredPrinters();
    void cancelledPrinterDialogGivesTheDefaultPrinter();
    void repositoryBindsValuesAndReadsDates();
    void listsAndChoosesTheCupsPrinters();
    void printDialogListsTheCupsQueue();
};

void tst_tills::firstLogInAddsTheRowAndOpensTheMainWindow()
{
    TillsFixture fx;
    int mainWindowOpened = 0;
    // The first-use argument marks the screen as opened from the first log-in, which adds the
    // welcome message and makes a successful save emit rowAdded.
    QPointer<frmImpresoras> screen =
        createTillsScreen(fx.context(), {{screenkeys::firstUseArg(), true}}, nullptr);
    connect(screen, &EditScreen::rowAdded, this, [&] { ++mainWindowOpened; });
    screen->show();

    QCOMPARE(screen->windowTitle(), QStringLiteral("Impresoras Configuración "));
    QCOMPARE(child<QLabel>(screen, "lblTitulo")->text(), QStringLiteral("Configuración de Impresoras"));
    QCOMPARE(fx.dialogs().messageTexts(), QStringList{kFirstUse});
    QCOMPARE(fx.dialogs().messages.front().icon, MessageIcon::None);
    QCOMPARE(fx.dialogs().messages.front().buttons, MessageButtons::Ok);
    QCOMPARE(box(screen, "txtCaja")->text(), kTillCode);
    QVERIFY(box(screen, "txtCaja")->isReadOnly());
    QVERIFY(!box(screen, "txtID")->isVisible());
    // tillMode is 0 here with no stored row and 1 in the edit test where a row exists.
    QCOMPARE(screen->tillMode(), 0);

    fx.dialogs().printers.enqueue(u"Recibos-Caja1"_qs);
    QTest::mouseClick(child<QToolButton>(screen, "cmdPOS"), Qt::LeftButton);
    typeInto(box(screen, "txtFacturas"), u"Laser-Oficina"_qs);
    child<QDateEdit>(screen, "DTPicker1")->setDate(QDate(2024, 3, 15));
    // Clearing drops the first-use message so the check after saving sees only the save outcome.
    fx.dialogs().clear();
    clickSave(screen);

    QCOMPARE(fx.dialogs().messageTexts(), QStringList{kAdded});
    QCOMPARE(fx.dialogs().messages.front().icon, MessageIcon::Information);
    QCOMPARE(mainWindowOpened, 1);
    // After the first save the screen is either deleted or at least hidden; QPointer covers both,
    // and deleting a null pointer below does nothing.
    QVERIFY(!screen || !screen->isVisible());
    const auto rows = fx.rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(u"CajaNombre"_qs).toString(), kTillCode);
    QCOMPARE(rows[0].value(u"ImpresoraPos"_qs).toString(), u"Recibos-Caja1"_qs);
    QCOMPARE(rows[0].value(u"ImpresoraFacturas"_qs).toString(), u"Laser-Oficina"_qs);
    // FechaInicio is stored as ISO text, so 15 March 2024 reads back as "2024-03-15".
    QCOMPARE(rows[0].value(u"FechaInicio"_qs).toString(), u"2024-03-15"_qs);
    // Branch columns are left NULL, not empty strings, by the first-use insert.
    QVERIFY(rows[0].value(u"IDSucursal"_qs).isNull());
    QVERIFY(rows[0].value(u"SucursalNombre"_qs).isNull());
    delete screen;
}

void tst_tills::editsTheStoredRowAndStaysOpen()
{
    TillsFixture fx;
    const qint64 id = fx.addTill(u"Recibos-Caja1"_qs, u"Laser-Oficina"_qs);
    int added = 0;
    frmImpresoras screen(fx.context());
    connect(&screen, &EditScreen::rowAdded, this, [&] { ++added; });
    screen.show();

    QVERIFY(fx.dialogs().messages.isEmpty());
    // A stored row for this till switches the screen to editing: no first-use message, and the
    // fields are loaded from the row.
    QCOMPARE(screen.tillMode(), 1);
    QCOMPARE(box(&screen, "txtID")->text(), QString::number(id));
    QCOMPARE(box(&screen, "txtCaja")->text(), kTillCode);
    QCOMPARE(box(&screen, "txtPos")->text(), u"Recibos-Caja1"_qs);
    QCOMPARE(box(&screen, "txtFacturas")->text(), u"Laser-Oficina"_qs);
    QCOMPARE(child<QDateEdit>(&screen, "DTPicker1")->date(), QDate(2023, 11, 2));

    fx.dialogs().printers.enqueue(u"Termica-80mm"_qs);
    QTest::mouseClick(child<QToolButton>(&screen, "cmdPOS"), Qt::LeftButton);
    child<QDateEdit>(&screen, "DTPicker1")->setDate(QDate(2024, 1, 31));
    clickSave(&screen);

    QCOMPARE(fx.dialogs().messageTexts(), QStringList{kUpdated});
    QCOMPARE(fx.dialogs().messages.front().icon, MessageIcon::Information);
    QVERIFY(screen.isVisible());
    // An update emits no rowAdded and leaves the screen open, unlike the first-use insert.
    QCOMPARE(added, 0);
    const auto rows = fx.rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].value(u"CajaID"_qs).toLongLong(), id);
    QCOMPARE(rows[0].value(u"ImpresoraPos"_qs).toString(), u"Termica-80mm"_qs);
    // The report printer was not touched, so the update writes back the loaded value unchanged.
    QCOMPARE(rows[0].value(u"ImpresoraFacturas"_qs).toString(), u"Laser-Oficina"_qs);
    QCOMPARE(rows[0].value(u"FechaInicio"_qs).toString(), u"2024-01-31"_qs);
}

void tst_tills::requiredFieldsInOrder_data()
{
    QTest::addColumn<bool>("fromLogIn");
    QTest::addColumn<QString>("pos");
    QTest::addColumn<QString>("reports");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    // From the navigation bar on a PC without a till row the till field stays empty.
    QTest::newRow("no till, both printers") << false << "Recibos"
                                            << "Laser"
                                            << "El campo Sucursal Nombre es un dato necesario"
                                            << "txtCaja";
    QTest::newRow("no POS printer") << true << ""
                                    << "Laser"
                                    << "El campo Impresora POS es un dato necesario"
                                    << "txtPos";
    // With both printers empty the POS message wins, which shows the order rather than just the
    // presence of each check.
    QTest::newRow("POS before reports") << true << ""
                                        << ""
                                        << "El campo Impresora POS es un dato necesario"
                                        << "txtPos";
    QTest::newRow("no report printer") << true << "Recibos"
                                       << ""
                                       << "El campo Impresora Facturas es un dato necesario"
                                       << "txtFacturas";
}

void tst_tills::requiredFieldsInOrder()
{
    QFETCH(bool, fromLogIn);
    QFETCH(QString, pos);
    QFETCH(QString, reports);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    TillsFixture fx;
    frmImpresoras screen(fx.context());
    // Without setCaja the till field stays empty, which triggers the till-name check ahead of the
    // printers.
    if (fromLogIn)
        screen.setCaja(kTillCode);
    screen.show();
    // With no stored row the first-use prompt appears whether or not the screen came from log-in.
    QCOMPARE(fx.dialogs().messageTexts(), QStringList{kFirstUse});
    typeInto(box(&screen, "txtPos"), pos);
    typeInto(box(&screen, "txtFacturas"), reports);
    fx.dialogs().clear();
    clickSave(&screen);

    QCOMPARE(fx.dialogs().messageTexts(), QStringList{message});
    QCOMPARE(fx.dialogs().messages.front().icon, MessageIcon::None);
    QCOMPARE(screen.focusWidget(), box(&screen, qPrintable(focus)));
    // A failed check writes nothing and keeps the screen open for correction.
    QVERIFY(fx.rows().isEmpty());
    QVERIFY(screen.isVisible());
}

void tst_tills::displayingAgainRestoresTheStoredPrinters()
{
    TillsFixture fx;
    fx.addTill(u"Recibos-Caja1"_qs, u"Laser-Oficina"_qs);
    frmImpresoras screen(fx.context());
    screen.show();

    typeInto(box(&screen, "txtPos"), u"Escrita a mano"_qs);
    // While no printer has been chosen with a button, both redisplaying and a WindowActivate event
    // reload the stored row over typed text.
    redisplay(&screen);
    QCOMPARE(box(&screen, "txtPos")->text(), u"Recibos-Caja1"_qs);
    QEvent activate(QEvent::WindowActivate);
    typeInto(box(&screen, "txtFacturas"), u"Otra"_qs);
    QApplication::sendEvent(&screen, &activate);
    QCOMPARE(box(&screen, "txtFacturas")->text(), u"Laser-Oficina"_qs);

    // Once a printer was chosen with a button, nothing is reloaded any more.
    fx.dialogs().printers.enqueue(u"Termica-80mm"_qs);
    // Choosing a printer with a button ends the reloading, so hand-typed and chosen values both
    // survive the next redisplay.
    QTest::mouseClick(child<QToolButton>(&screen, "cmdFacturas"), Qt::LeftButton);
    typeInto(box(&screen, "txtPos"), u"Escrita a mano"_qs);
    redisplay(&screen);
    QCOMPARE(box(&screen, "txtPos")->text(), u"Escrita a mano"_qs);
    QCOMPARE(box(&screen, "txtFacturas")->text(), u"Termica-80mm"_qs);

    // Closing forgets the choice: the next display shows the stored row again.
    screen.close();
    screen.show();
    QCOMPARE(box(&screen, "txtPos")->text(), u"Recibos-Caja1"_qs);
    QCOMPARE(box(&screen, "txtFacturas")->text(), u"Laser-Oficina"_qs);
}

void tst_tills::cancelledPrinterDialogGivesTheDefaultPrinter()
{
    TillsFixture fx;
    fx.addTill(u"Recibos-Caja1"_qs, u"Laser-Oficina"_qs);
    frmImpresoras screen(fx.context());
    screen.show();
    // A cancelled printer dialog (nullopt) fills the field with the system's default printer name
    // instead of leaving the old value.
    fx.dialogs().printers.enqueue(std::nullopt);
    QTest::mouseClick(child<QToolButton>(&screen, "cmdPOS"), Qt::LeftButton);
    QCOMPARE(box(&screen, "txtPos")->text(), QPrinterInfo::defaultPrinterName());
}

void tst_tills::repositoryBindsValuesAndReadsDates()
{
    TillsFixture fx;
    const TillRepository repository(fx.config());
    TillRow row;
    // A name containing quotes must be stored and found back exactly, which holds only if the
    // repository binds it as a value.
    row.CajaNombre = u"O'Brien' OR '1'='1"_qs;
    row.ImpresoraPos = u"Recibos"_qs;
    row.ImpresoraFacturas = u"Laser"_qs;
    // 29 February 2024 checks that a leap-day date survives the round trip.
    row.FechaInicio = QDate(2024, 2, 29);
    const qint64 id = repository.insert(row);
    // An unknown code gives an empty optional, not a default row.
    QVERIFY(!repository.findByCode(u"otra"_qs));
    QCOMPARE(repository.findByCode(row.CajaNombre)->CajaID, std::optional<qint64>(id));
    QCOMPARE(repository.findById(id)->FechaInicio, QDate(2024, 2, 29));

    // A row typed by hand with the old "dd/mm/yyyy" text still reads as its date.
    runSql(fx.config(), u"UPDATE Impresoras_Tabla SET FechaInicio = '05/06/2022'"_qs);
    // Day comes first in the legacy text: '05/06/2022' reads as 5 June 2022.
    QCOMPARE(repository.findById(id)->FechaInicio, QDate(2022, 6, 5));

    row.CajaID = id + 1;
    // Updating an id that does not exist reports false instead of inserting a row.
    QVERIFY(!repository.update(row));
}

void tst_tills::listsAndChoosesTheCupsPrinters()
{
    const QString queue = qEnvironmentVariable("KAVURO_TEST_PRINTER");
    // The test runs only when the environment names a CUPS queue; otherwise it is skipped, not
    // failed.
    if (queue.isEmpty())
        QSKIP("no test CUPS queue (scripts/lib/cups.sh)");
    QVERIFY2(QPrinterInfo::availablePrinterNames().contains(queue), qPrintable(queue));

    TillsFixture fx;
    frmImpresoras screen(fx.context());
    screen.setCaja(kTillCode);
    screen.show();
    // The typed names are completed from the installed printers.
    QAbstractItemModel* installed = box(&screen, "txtPos")->completer()->model();
    QStringList listed;
    for (int i = 0; i < installed->rowCount(); ++i)
        listed << installed->index(i, 0).data().toString();
    QVERIFY2(listed.contains(queue), qPrintable(listed.join(u", ")));

    // One answer for each of the two printer buttons, consumed in click order.
    fx.dialogs().printers.enqueue(queue);
    fx.dialogs().printers.enqueue(queue);
    QTest::mouseClick(child<QToolButton>(&screen, "cmdPOS"), Qt::LeftButton);
    QTest::mouseClick(child<QToolButton>(&screen, "cmdFacturas"), Qt::LeftButton);
    clickSave(&screen);

    const auto till = TillRepository(fx.config()).findByCode(kTillCode);
    QVERIFY(till);
    QCOMPARE(till->ImpresoraPos, queue);
    QCOMPARE(till->ImpresoraFacturas, queue);
    // The saved name must resolve to an installed printer, not just match the typed text.
    QVERIFY(!QPrinterInfo::printerInfo(till->ImpresoraPos).isNull());
}

void tst_tills::printDialogListsTheCupsQueue()
{
    const QString queue = qEnvironmentVariable("KAVURO_TEST_PRINTER");
    if (queue.isEmpty())
        QSKIP("no test CUPS queue (scripts/lib/cups.sh)");
    TillsFixture fx;
    SwitchedDialogs dialogs(fx.dialogs());
    // A separate context routes the screen's dialogs through SwitchedDialogs, so the first-use
    // message on show still goes to the scripted queue.
    ScreenContext context(fx.database(), dialogs);
    context.setSession({.user = {}, .tillCode = kTillCode, .companyHeader = {}});
    frmImpresoras screen(context);
    screen.setCaja(kTillCode);
    screen.show();
    QtDialogs real;
    // Only calls made after this point reach the real desktop dialogs.
    dialogs.real = &real;

    // The desktop's printer dialog runs its own loop: pick the queue from its
    // list and accept it from inside that loop.
    QStringList offered;
    // The zero-delay timer runs inside the nested event loop that the modal print dialog starts
    // during the click, which is the only moment the dialog exists to be driven.
    QTimer::singleShot(0, &screen, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // If no combo box named "printers" is found, nothing is offered and the check below fails,
        // printing the empty list.
        auto* printers = dialog->findChild<QComboBox*>(u"printers"_qs);
        if (printers) {
            for (int i = 0; i < printers->count(); ++i)
                offered << printers->itemText(i);
            printers->setCurrentIndex(printers->findText(queue));
        }
        dialog->accept();
    });
    QTest::mouseClick(child<QToolButton>(&screen, "cmdPOS"), Qt::LeftButton);
    // Switching back before `real` is destroyed keeps any later dialog call from reaching a dead
    // object.
    dialogs.real = nullptr;

    QVERIFY2(offered.contains(queue), qPrintable(offered.join(u", ")));
    QCOMPARE(box(&screen, "txtPos")->text(), queue);
}

QTEST_MAIN(tst_tills)
#include "tst_tills.moc"
