/*
 * Drives the card-holder enrolment screen (frmClientesAlta) and the card-holder list
 * (frmClientesLista) through Qt Test against a fresh test database for each case. Each test builds
 * a Screens fixture with a fixed clock and seeds rows through the enrol helper, addCard/addLot or
 * raw SQL. It then clicks widgets found by object name. Results are checked three ways: the
 * dialogs the fixture records, QSignalSpy captures of openScreenRequested and
 * closeChildFormsRequested, and rows read back from the database. The last case hands a card
 * enrolled on the screen to both till kinds.
 */
#include "CardHolderScreens.h"
#include "CardLookup.h"
#include "CardRepository.h"
#include "CardService.h"
#include "ErrorReports.h"
#include "HolderPrivacyRepository.h"
#include "LotSeed.h"
#include "PlaceholderPicture.h"
#include "ScreenFixture.h"
#include "ScreenKeys.h"
#include "ScreenRegistry.h"
#include "ScreenTestHelpers.h"
#include "Seed.h"
#include "Sql.h"
#include "TestDatabases.h"
#include "TillService.h"
#include "TillTestData.h"
#include "frmClientesAlta.h"
#include "frmClientesLista.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>

using namespace kavuro;
using namespace kavuro::test;

namespace {

// Fixed clock for every test, so consent history timestamps and the "Vencen" expiry dates compare
// against one known moment instead of the real time.
const QDateTime kNow(QDate(2026, 6, 15), QTime(10, 0));

// Fixture whose context reports kNow as the current time; each test constructs its own, so no
// database rows or recorded dialogs carry over between cases.
struct Screens : ScreenFixture
{
    Screens() { setNow(kNow); }
};

// Enrols a card through CardService on the main database, with the last name always "Peña" and
// ExpMode 0; active is written straight into Card::Active as a status code. When promotions is
// true it also records an accepted consent at kNow by "admin" from "Alta de la tarjeta". The
// list's promotions filter and the mass-mail hand-off count such a holder as consenting. Returns
// the id from the enrolment result.
qint64 enrol(Screens& s, const QString& serial, const QString& first, const QString& email = {},
             int active = 0, bool promotions = true)
{
    Card card;
    card.CardSerial = serial;
    card.FirstName = first;
    card.LastName = QStringLiteral("Peña");
    card.Email = email;
    card.Active = active;
    card.ExpMode = 0;
    const qint64 id = CardService({s.main(), s.dialect()}).enrol(card, {}).id;
    // Consent is recorded only after enrolment, because it is keyed by the id the enrolment just
    // returned.
    if (promotions)
        HolderPrivacyRepository(s.main(), s.dialect())
            .recordConsent(id, true, kNow, QStringLiteral("admin"), QStringLiteral("Alta de la tarjeta"));
    return id;
}

// Scrolls the list down until every page is read; false when it does not get there.
bool scrolledToTheEnd(frmClientesLista& list)
{
    // qWaitFor re-runs the lambda and processes events between tries until it returns true or
    // 20000 ms pass. Each try scrolls to the bottom so the view asks the model for the next page.
    // It is done once the root index reports nothing more to fetch.
    return QTest::qWaitFor(
        [&] {
            list.list()->scrollToBottom();
            return !list.model().canFetchMore({});
        },
        20000);
}

// Collects the display text of one column for the rows the model holds now; rows not fetched yet
// are absent, so tests that need the whole list scroll to the end first.
QStringList column(const frmClientesLista& list, int column)
{
    QStringList texts;
    const auto& model = list.model();
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.data(model.index(row, column), Qt::DisplayRole).toString();
    return texts;
}

// Fills the four fields the save always demands, leaving the NIP empty. The e-mail keeps its
// surrounding spaces so the welcome-mail test can check that the address is handed on exactly as
// typed.
void fillRequired(QWidget* screen, const QString& serial)
{
    box(screen, QStringLiteral("txtCode"))->setText(serial);
    box(screen, QStringLiteral("txtFirstName"))->setText(QStringLiteral("Águeda"));
    box(screen, QStringLiteral("txtLastName"))->setText(QStringLiteral("Muñoz"));
    box(screen, QStringLiteral("txtEmail"))->setText(QStringLiteral(" agueda@example.org "));
}

// Looks the button up by object name as a QAbstractButton, so the same helper presses push
// buttons, tool buttons, radio buttons and check boxes.
void click(QWidget* screen, const QString& name)
{
    QTest::mouseClick(child<QAbstractButton>(screen, name), Qt::LeftButton);
}

} // namespace

// Each private slot is one Qt Test case.
class tst_cardholders_screens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requiredFieldsInOrder();
    void enrolThenWelcomeMailAndBackToList();
    void consentIsRecordedAndWithdrawnInOneClick();
    void duplicateKeepsTheScreen();
    void editLoadsAndSavesWithoutBalances();
    void enterInCardNumber();
    void photo();
    void addingNames();
    void expiryBox();
    void saveErrorShowsTwoBoxes();
    void listOpensValidAndSetsToolbar();
    void listOptionsAndSearch();
    void listCommands();
    void deleteAsksFirst();
    void mailHandOffs();
    void longListReadsAsItScrolls();
    void listShowsThePointsThatLapseNext();
    void enrolledCardWorksAtBothTills();
};

// With the company's NIP option on, each press of Save reports only the first required field still
// empty and puts focus there. Filling that field with a single space satisfies the check and moves
// the next press on to the following field.
void tst_cardholders_screens::requiredFieldsInOrder()
{
    Screens s;
    // Turns on the NIP requirement, which makes txtNip visible and adds it as the fifth required
    // field.
    setCompany(s.main(), s.dialect(), {.includeNip = 1});
    frmClientesAlta screen(s.context());
    QVERIFY(!box(&screen, QStringLiteral("txtNip"))->isHidden());
    const std::pair<QString, QString> steps[] = {
        {QStringLiteral("txtCode"), QStringLiteral("El campo Tarjeta de Usuario es un dato necesario")},
        {QStringLiteral("txtFirstName"), QStringLiteral("El campo Nombre es un dato necesario")},
        {QStringLiteral("txtLastName"), QStringLiteral("El campo Apellido es un dato necesario")},
        {QStringLiteral("txtEmail"), QStringLiteral("El campo Email es un dato necesario")},
        {QStringLiteral("txtNip"), QStringLiteral("El campo Nip es un dato necesario")},
    };
    // The window must be active for QApplication::focusWidget to report which box the failed save
    // focused.
    showActive(&screen);
    for (const auto& [name, message] : steps) {
        // Cleared every round so messageTexts holds only the message from this press.
        s.dialogs().clear();
        click(&screen, QStringLiteral("cmdSave"));
        QCOMPARE(s.dialogs().messageTexts(), QStringList{message});
        QCOMPARE(QApplication::focusWidget(), box(&screen, name));
        // Blanks count as filled.
        box(&screen, name)->setText(QStringLiteral(" "));
    }
    // None of the five presses stored a card.
    QCOMPARE(scalar(s.main(), QStringLiteral("SELECT COUNT(*) FROM Card")).toInt(), 0);
}

// Without the company NIP option the NIP box stays hidden and is not required.
void tst_cardholders_screens::enrolThenWelcomeMailAndBackToList()
{
    Screens s;
    frmClientesAlta screen(s.context());
    QVERIFY(box(&screen, QStringLiteral("txtNip"))->isHidden());
    fillRequired(&screen, QStringLiteral("1001"));
    // An amount typed here is not stored at enrolment: the saved card's balance is checked to be
    // zero below.
    box(&screen, QStringLiteral("txtValue"))->setText(QStringLiteral("500"));
    child<QCheckBox>(&screen, QStringLiteral("chkEmail"))->setChecked(true);
    // Spies are attached before the click so they see the signals emitted during the save.
    QSignalSpy closeAll(&screen, &ChildScreen::closeChildFormsRequested);
    QSignalSpy opened(&screen, &ChildScreen::openScreenRequested);
    click(&screen, QStringLiteral("cmdSave"));

    QCOMPARE(s.dialogs().messageTexts(),
             QStringList{QStringLiteral("Los Datos del Cliente se agregaron con exito")});
    QCOMPARE(s.dialogs().messages.first().icon, MessageIcon::Information);
    QCOMPARE(closeAll.size(), 1);
    // Two hand-offs in this order: the welcome mail first, then back to the card-holder list.
    QCOMPARE(opened.size(), 2);
    QCOMPARE(opened.at(0).at(0).toString(), screenkeys::welcomeEmail());
    const QVariantMap mail = opened.at(0).at(1).toMap();
    // The recipient name is first and last name joined by one space; the address is passed
    // untrimmed, unlike the mass-mail hand-off.
    QCOMPARE(mail.value(screenkeys::toNameArg()).toString(), QStringLiteral("Águeda Muñoz"));
    QCOMPARE(mail.value(screenkeys::toArg()).toString(), QStringLiteral(" agueda@example.org "));
    QCOMPARE(opened.at(1).at(0).toString(), screenkeys::cardHolders());
    // Reads the stored card back by serial the way a till would.
    const auto card = CardRepository::findForTill(s.main(), QStringLiteral("1001"));
    QVERIFY(card);
    QCOMPARE(card->AvailableAmount, Money());
    QVERIFY(card->CustomerNum.isEmpty());
}

// The box at enrolment, then "Retirar promociones" on the card's screen:
// each change kept with when and who, and the list filters by it.
void tst_cardholders_screens::consentIsRecordedAndWithdrawnInOneClick()
{
    Screens s;
    // A second holder without consent, so the "No" side of the promotions filter has a row to
    // list.
    enrol(s, QStringLiteral("1000"), QStringLiteral("Otro"), {}, 0, false);
    {
        // The enrolment screen lives in its own scope and is gone before the list below reads the
        // database.
        frmClientesAlta screen(s.context());
        fillRequired(&screen, QStringLiteral("1001"));
        child<QCheckBox>(&screen, QStringLiteral("chkPromociones"))->setChecked(true);
        click(&screen, QStringLiteral("cmdSave"));
    }
    // idOf yields an optional; it is dereferenced because the save above must have stored card
    // 1001.
    const qint64 id = *CardRepository(s.context().data()).idOf(QStringLiteral("1001"));
    // Re-reads the consent history on each call and formats each row as the accepted flag, the
    // source and the time to the minute. This lets the same lambda compare the history before and
    // after the withdrawal.
    const auto history = [&] {
        QStringList rows;
        for (const ConsentRow& row : HolderPrivacyRepository(s.main(), s.dialect()).consentHistory({id}))
            rows << QStringLiteral("%1 %2 %3").arg(row.Accepted ? "Sí" : "No", row.Source,
                                                   row.Recorded.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
        return rows;
    };
    // Enrolment with the box ticked leaves exactly one accepting row, stamped with the fixture's
    // clock.
    QCOMPARE(history(), QStringList{QStringLiteral("Sí Alta de la tarjeta 15/06/2026 10:00")});
    {
        frmClientesLista list(s.context());
        // Index 1 lists only consenting holders and index 2 only the others, as the two checks
        // show.
        child<QComboBox>(&list, QStringLiteral("cboPromociones"))->setCurrentIndex(1);
        QCOMPARE(column(list, 1), QStringList{QStringLiteral("1001")});
        child<QComboBox>(&list, QStringLiteral("cboPromociones"))->setCurrentIndex(2);
        QCOMPARE(column(list, 1), QStringList{QStringLiteral("1000")});
    }

    frmClientesAlta screen(s.context());
    // Loads the stored card into the screen, which ticks the promotions box from its recorded
    // consent.
    screen.showRecord(id);
    QVERIFY(child<QCheckBox>(&screen, QStringLiteral("chkPromociones"))->isChecked());
    s.dialogs().clear();
    // One click withdraws consent. It shows one message, unticks the box and disables the button.
    // It appends a refusing row from "Pantalla de la tarjeta" while keeping the earlier one, and
    // clears the card's PromoConsent.
    click(&screen, QStringLiteral("cmdRetirarPromociones"));
    QCOMPARE(s.dialogs().messageTexts(), QStringList{QStringLiteral("El titular ya no recibirá promociones.")});
    QVERIFY(!child<QCheckBox>(&screen, QStringLiteral("chkPromociones"))->isChecked());
    QVERIFY(!child<QPushButton>(&screen, QStringLiteral("cmdRetirarPromociones"))->isEnabled());
    QCOMPARE(history(), (QStringList{QStringLiteral("Sí Alta de la tarjeta 15/06/2026 10:00"),
                                     QStringLiteral("No Pantalla de la tarjeta 15/06/2026 10:00")}));
    QCOMPARE(CardRepository(s.context().data()).findById(id)->PromoConsent, false);
}

void tst_cardholders_screens::duplicateKeepsTheScreen()
{
    Screens s;
    // Serial 1001 is taken before the screen tries to enrol it again.
    enrol(s, QStringLiteral("1001"), QStringLiteral("Inés"), {}, 1);
    frmClientesAlta screen(s.context());
    fillRequired(&screen, QStringLiteral("1001"));
    QSignalSpy opened(&screen, &ChildScreen::openScreenRequested);
    click(&screen, QStringLiteral("cmdSave"));
    // The duplicate is reported with an Information box, the same icon as a successful save.
    QCOMPARE(s.dialogs().messageTexts(), QStringList{CardService::duplicateMessage()});
    QCOMPARE(s.dialogs().messages.first().icon, MessageIcon::Information);
    QCOMPARE(opened.size(), 0);
    // No screen is opened and the typed fields stay, so the user can change the serial and retry.
    QCOMPARE(text(&screen, QStringLiteral("txtFirstName")), QStringLiteral("Águeda"));
}

void tst_cardholders_screens::editLoadsAndSavesWithoutBalances()
{
    Screens s;
    // An earlier card, so the check at the end can show that saving one card leaves its neighbour
    // unchanged.
    enrol(s, QStringLiteral("10"), QStringLiteral("Diez"));
    const qint64 id =
        enrol(s, QStringLiteral("1"), QStringLiteral("Ramón"), QStringLiteral("ramon@example.org"));
    // Sets values the enrol helper cannot: a balance, status 7, ExpMode 4 with an expiry date, and
    // an address too long to fit the box.
    runSql(s.main(),
           QStringLiteral("UPDATE Card SET AvailableAmount = 12.5, Active = 7, ExpMode = 4, "
                          "ExpDate = '2027-02-01 00:00:00', Address = :address WHERE ID = :id"),
           {{QStringLiteral("id"), id},
            {QStringLiteral("address"),
             QStringLiteral("Av. Universidad 1330, Depto. 402, Col. Santa Cruz Atoyac")}});
    // Built through the registry factory with the id argument, the same way the list's Editar
    // opens it; the factory is assumed to return frmClientesAlta.
    std::unique_ptr<QWidget> widget(
        createCardEnrolmentScreen(s.context(), {{screenkeys::idArg(), QString::number(id)}}, nullptr));
    auto* screen = static_cast<frmClientesAlta*>(widget.get());
    QVERIFY(screen->editMode());
    QCOMPARE(text(screen, QStringLiteral("txtFirstName")), QStringLiteral("Ramón"));
    QVERIFY(box(screen, QStringLiteral("txtCode"))->isReadOnly());
    // 12.5 stored equals 1250 hundredths, shown in Money's own format.
    QCOMPARE(text(screen, QStringLiteral("txtValue")), Money::fromHundredths(1250).format());
    // A status without a named entry shows its raw number in the combo.
    QCOMPARE(child<QComboBox>(screen, QStringLiteral("cboStatus"))->currentText(), QStringLiteral("7"));
    // ExpMode 4 selects "Manual", which also shows the date picker with the stored date.
    QCOMPARE(child<QComboBox>(screen, QStringLiteral("cboValida"))->currentText(), QStringLiteral("Manual"));
    QVERIFY(!child<QDateEdit>(screen, QStringLiteral("DTPicker3"))->isHidden());
    QCOMPARE(child<QDateEdit>(screen, QStringLiteral("DTPicker3"))->date(), QDate(2027, 2, 1));
    // A long address shows its start, not its end.
    QCOMPARE(box(screen, QStringLiteral("txtAddress"))->cursorPosition(), 0);

    // A till loads the wallet meanwhile.
    runSql(s.main(), QStringLiteral("UPDATE Card SET AvailableAmount = 40 WHERE ID = :id"),
           {{QStringLiteral("id"), id}});
    // Only a name changes on the screen; the balance box still shows the 12.50 loaded earlier.
    box(screen, QStringLiteral("txtLastName"))->setText(QStringLiteral("Gómez"));
    click(screen, QStringLiteral("cmdSave"));
    QCOMPARE(s.dialogs().messageTexts(),
             QStringList{QStringLiteral("Los Datos del Cliente se Actualizaron con exito")});
    const Card after = *CardRepository(s.main(), s.dialect()).findById(id);
    QCOMPARE(after.LastName, QStringLiteral("Gómez"));
    // The balance is the 40 the till wrote, 4000 hundredths, not the 12.50 the screen loaded:
    // saving an edit does not write the balance back.
    QCOMPARE(after.AvailableAmount, Money::fromHundredths(4000));
    QCOMPARE(after.Active, std::optional<int>(7));
    // Relies on the two enrolments getting consecutive ids, so id - 1 is the first card.
    QCOMPARE(CardRepository(s.main(), s.dialect()).findById(id - 1)->FirstName, QStringLiteral("Diez"));
}

// Pressing Return in the card-number box keeps the number, clears the other fields and moves focus
// to the first name.
void tst_cardholders_screens::enterInCardNumber()
{
    Screens s;
    frmClientesAlta screen(s.context());
    // Activated so the focus check at the end can see where Return moved it.
    showActive(&screen);
    box(&screen, QStringLiteral("txtFirstName"))->setText(QStringLiteral("viejo"));
    type(&screen, QStringLiteral("txtCode"), QStringLiteral("778899"), Qt::Key_Return);
    QCOMPARE(text(&screen, QStringLiteral("txtCode")), QStringLiteral("778899"));
    QCOMPARE(text(&screen, QStringLiteral("txtFirstName")), QString());
    QCOMPARE(QApplication::focusWidget(), box(&screen, QStringLiteral("txtFirstName")));
}

void tst_cardholders_screens::photo()
{
    Screens s;
    // Holds a real PNG and a text file named as a JPEG, both removed with the directory when the
    // test ends.
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("foto.png"));
    QImage image(40, 60, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QVERIFY(image.save(good));
    const QString broken = dir.filePath(QStringLiteral("rota.jpg"));
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("no es una imagen");
    file.close();

    frmClientesAlta screen(s.context());
    auto* frame = child<QLabel>(&screen, QStringLiteral("imgFoto"));
    // Our own picture stands where there is no photo to show.
    QVERIFY(!placeholderPicture().isNull());
    // Both images go to ARGB32 before comparing, so a format change on the way through the pixmap
    // does not break equality.
    const auto showsPlaceholder = [frame] {
        return frame->pixmap().toImage().convertToFormat(QImage::Format_ARGB32) ==
               placeholderPicture().convertToFormat(QImage::Format_ARGB32);
    };
    // The fixture's file dialog answers each Buscar click with the next name: a good image, an
    // unreadable one, a missing path, then an empty string that stands for Cancel.
    s.dialogs().fileNames << good << broken << dir.filePath(QStringLiteral("no-existe.jpg")) << QString();
    click(&screen, QStringLiteral("btnBuscarFoto"));
    QCOMPARE(s.dialogs().fileDialogTitles.last(), QStringLiteral("Buscar imagen"));
    QCOMPARE(text(&screen, QStringLiteral("txtRutaFoto")), good);
    // A readable image is shown, scaled to the frame.
    QVERIFY(!frame->pixmap().isNull());
    QVERIFY(frame->hasScaledContents());
    click(&screen, QStringLiteral("btnBuscarFoto"));
    // An unreadable file keeps its path in the box but shows the placeholder.
    QCOMPARE(text(&screen, QStringLiteral("txtRutaFoto")), broken);
    QVERIFY(showsPlaceholder());
    click(&screen, QStringLiteral("btnBuscarFoto"));
    // A missing file clears the path.
    QCOMPARE(text(&screen, QStringLiteral("txtRutaFoto")), QString());
    click(&screen, QStringLiteral("btnBuscarFoto")); // cancelled
    QCOMPARE(text(&screen, QStringLiteral("txtRutaFoto")), QString());
    QVERIFY(showsPlaceholder());
    // None of the four picks raised a message box.
    QVERIFY(s.dialogs().messages.isEmpty());
}

void tst_cardholders_screens::addingNames()
{
    Screens s;
    frmClientesAlta screen(s.context());
    showActive(&screen);
    auto* city = child<QComboBox>(&screen, QStringLiteral("cboCity"));
    click(&screen, QStringLiteral("cmdNewCuidad"));
    // With nothing typed the add button only warns.
    QCOMPARE(s.dialogs().messageTexts(), QStringList{QStringLiteral("Debe de elegir algun nombre primero!")});
    QCOMPARE(s.dialogs().messages.first().title, QStringLiteral("Confirmación"));
    QCOMPARE(s.dialogs().messages.first().icon, MessageIcon::Warning);
    // Adding the same city twice must not store a second copy.
    for (int i = 0; i < 2; ++i) {
        city->setEditText(QStringLiteral("Mérida"));
        click(&screen, QStringLiteral("cmdNewCuidad"));
    }
    // Two entries, with Mérida once at index 1, and the edit text is cleared after adding.
    QCOMPARE(city->count(), 2);
    QCOMPARE(city->itemText(1), QStringLiteral("Mérida"));
    QCOMPARE(city->currentText(), QString());
    auto* country = child<QComboBox>(&screen, QStringLiteral("cboCountry"));
    country->setEditText(QStringLiteral("México"));
    click(&screen, QStringLiteral("cmdNewPais"));
    QCOMPARE(country->count(), 1);
    // A new screen already lists the country added above, so the add is stored and not only kept
    // in the combo; no state was added, so that list is empty.
    frmClientesAlta other(s.context());
    QCOMPARE(child<QComboBox>(&other, QStringLiteral("cboCountry"))->itemText(0), QStringLiteral("México"));
    QCOMPARE(child<QComboBox>(&other, QStringLiteral("cboState"))->count(), 0);
}

void tst_cardholders_screens::expiryBox()
{
    Screens s;
    frmClientesAlta screen(s.context());
    auto* expiry = child<QComboBox>(&screen, QStringLiteral("cboValida"));
    auto* picker = child<QDateEdit>(&screen, QStringLiteral("DTPicker3"));
    // A new card defaults to never expiring and a valid status, with the date picker hidden.
    QCOMPARE(expiry->currentText(), QStringLiteral("Siempre Valida"));
    QCOMPARE(child<QComboBox>(&screen, QStringLiteral("cboStatus"))->currentText(), QStringLiteral("Valida"));
    QVERIFY(picker->isHidden());
    // The signal is emitted directly to act like a user pick without opening the popup; "Manual"
    // shows the picker and "Siempre Valida" hides it again.
    Q_EMIT expiry->textActivated(QStringLiteral("Manual"));
    QVERIFY(!picker->isHidden());
    Q_EMIT expiry->textActivated(QStringLiteral("Siempre Valida"));
    QVERIFY(picker->isHidden());
}

void tst_cardholders_screens::saveErrorShowsTwoBoxes()
{
    Screens s;
    frmClientesAlta screen(s.context());
    fillRequired(&screen, QStringLiteral("2002"));
    // With the table gone the insert fails at save time, after the required-field checks have
    // passed.
    runSql(s.main(), QStringLiteral("DROP TABLE Card"));
    click(&screen, QStringLiteral("cmdSave"));
    const QStringList texts = s.dialogs().messageTexts();
    // The failure is reported as two Information boxes; the second ends with the screen and
    // handler where it happened.
    QCOMPARE(texts.size(), 2);
    QCOMPARE(s.dialogs().messages.at(0).icon, MessageIcon::Information);
    QCOMPARE(s.dialogs().messages.at(1).icon, MessageIcon::Information);
    QVERIFY2(texts.at(1).endsWith(QStringLiteral(".frmClientesAlta.cmdSave_Click")), qPrintable(texts.at(1)));
    // The typed data stays so the user does not lose it.
    QCOMPARE(text(&screen, QStringLiteral("txtCode")), QStringLiteral("2002"));
}

void tst_cardholders_screens::listOpensValidAndSetsToolbar()
{
    Screens s;
    enrol(s, QStringLiteral("1"), QStringLiteral("Válida"));
    // Status 1 keeps "Perdida" out of the list, which opens on the Valida option.
    enrol(s, QStringLiteral("2"), QStringLiteral("Perdida"), {}, 1);
    auto* list = new frmClientesLista(s.context());
    QVERIFY(child<QRadioButton>(list, QStringLiteral("OptValida"))->isChecked());
    QCOMPARE(column(*list, 2), QStringList{QStringLiteral("Válida")});
    // Column 7 holds the status and is headed "activo".
    QCOMPARE(list->model().headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(),
             QStringLiteral("activo"));
    // With the list open, add, edit, delete, print and close are all on.
    const ToolbarButtons on = *list->toolbarButtons();
    QVERIFY(on.add && on.edit && on.del && on.print && on.close);
    // After passing Imprimir and then Cerrar, every toolbar button reads off.
    list->CommandPass(QStringLiteral("Imprimir"));
    list->CommandPass(QStringLiteral("Cerrar"));
    const ToolbarButtons off = *list->toolbarButtons();
    QVERIFY(!off.add && !off.edit && !off.del && !off.print && !off.close);
    delete list;
}

void tst_cardholders_screens::listOptionsAndSearch()
{
    Screens s;
    enrol(s, QStringLiteral("12-3"), QStringLiteral("Ana"));
    enrol(s, QStringLiteral("129"), QStringLiteral("Bea"), {}, 4);
    const qint64 old = enrol(s, QStringLiteral("500"), QStringLiteral("Caro"));
    // The ExpMode and ExpValue set here make card 500 the only one the Vencida option lists at the
    // fixture's time.
    runSql(s.main(), QStringLiteral("UPDATE Card SET ExpMode = 1, ExpValue = 6 WHERE ID = :id"),
           {{QStringLiteral("id"), old}});
    frmClientesLista list(s.context());
    showActive(&list);
    // Each option re-reads the list for its own status.
    click(&list, QStringLiteral("OptVencida"));
    QCOMPARE(column(list, 1), QStringList{QStringLiteral("500")});
    click(&list, QStringLiteral("OptBoletinada"));
    QCOMPARE(column(list, 1), QStringList{QStringLiteral("129")});
    // Status 4 is the one the Boletinada option lists, and it shows as its number.
    QCOMPARE(column(list, 7), QStringList{QStringLiteral("4")});

    // Entering the box empties it and lists every card; a reader's number is cleaned.
    auto* search = box(&list, QStringLiteral("txtCodigo"));
    // The box starts with a prompt text rather than empty.
    QCOMPARE(search->text(), QStringLiteral("Lea Tarjeta"));
    search->setFocus();
    QCOMPARE(search->text(), QString());
    // Focusing the box clears the prompt and lists all three cards, whatever option is checked.
    QCOMPARE(list.model().rowCount(), 3);
    // The apostrophe a card reader sends is cleaned so the search finds serial 12-3.
    search->setText(QStringLiteral("12'3"));
    QCOMPARE(column(list, 1), QStringList{QStringLiteral("12-3")});
    // Searching does not move the option radio.
    QVERIFY(child<QRadioButton>(&list, QStringLiteral("OptBoletinada"))->isChecked());
}

void tst_cardholders_screens::listCommands()
{
    Screens s;
    // With no rows and nothing selected, Editar and Eliminar open nothing and show no message.
    frmClientesLista empty(s.context());
    QSignalSpy nothing(&empty, &ChildScreen::openScreenRequested);
    empty.CommandPass(QStringLiteral("Editar"));
    empty.CommandPass(QStringLiteral("Eliminar"));
    QCOMPARE(nothing.size(), 0);
    QVERIFY(s.dialogs().messages.isEmpty());

    const qint64 id = enrol(s, QStringLiteral("1"), QStringLiteral("Ana"));
    frmClientesLista list(s.context());
    QSignalSpy closeAll(&list, &ChildScreen::closeChildFormsRequested);
    QSignalSpy opened(&list, &ChildScreen::openScreenRequested);
    // Agregar asks to close the open child screens, then opens a blank enrolment screen with no
    // arguments.
    list.CommandPass(QStringLiteral("Agregar"));
    QCOMPARE(closeAll.size(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), screenkeys::cardEnrolment());
    QVERIFY(opened.at(0).at(1).toMap().isEmpty());
    list.list()->selectRow(0);
    // Editar does the same close first, then passes the selected row's card id.
    list.CommandPass(QStringLiteral("Editar"));
    QCOMPARE(closeAll.size(), 2);
    QCOMPARE(opened.at(1).at(1).toMap().value(screenkeys::idArg()).toLongLong(), id);
}

void tst_cardholders_screens::deleteAsksFirst()
{
    Screens s;
    enrol(s, QStringLiteral("1"), QStringLiteral("Ana"));
    enrol(s, QStringLiteral("2"), QStringLiteral("Bea"), {}, 1);
    // A transaction row for card 2, used to show that deleting the card leaves its transactions in
    // place.
    runSql(s.main(), QStringLiteral("INSERT INTO TransTab (CardSerial, Point) VALUES ('2', 3)"));
    frmClientesLista list(s.context());
    click(&list, QStringLiteral("OptBoletinada"));
    list.list()->selectRow(0);
    // Queued answers are used in order by the next question the screen asks.
    s.dialogs().answers << DialogAnswer::No;
    // Answering No leaves both cards; the question is a Critical Yes/No box.
    list.CommandPass(QStringLiteral("Eliminar"));
    QCOMPARE(s.dialogs().messages.size(), 1);
    QCOMPARE(s.dialogs().messages.first().text,
             QStringLiteral("Esta seguro que desea Eliminar este Trajetahabiente?"));
    QCOMPARE(s.dialogs().messages.first().icon, MessageIcon::Critical);
    QCOMPARE(s.dialogs().messages.first().title, QStringLiteral("Confirmación"));
    QCOMPARE(s.dialogs().messages.first().buttons, MessageButtons::YesNo);
    QCOMPARE(scalar(s.main(), QStringLiteral("SELECT COUNT(*) FROM Card")).toInt(), 2);

    s.dialogs().clear();
    s.dialogs().answers << DialogAnswer::Yes;
    // Answering Yes shows the question and then a Warning box on success.
    list.CommandPass(QStringLiteral("Eliminar"));
    QCOMPARE(s.dialogs().messages.size(), 2);
    QCOMPARE(s.dialogs().messages.at(1).text, QStringLiteral("El registo fue eliminado con exito!"));
    QCOMPARE(s.dialogs().messages.at(1).icon, MessageIcon::Warning);
    QCOMPARE(s.dialogs().messages.at(1).title, QStringLiteral("Confirmation"));
    QCOMPARE(scalar(s.main(), QStringLiteral("SELECT COUNT(*) FROM Card")).toInt(), 1);
    // Card 2 is gone but its transaction row remains.
    QCOMPARE(scalar(s.main(), QStringLiteral("SELECT COUNT(*) FROM TransTab")).toInt(), 1);
    // After the delete the list returns to the Valida option and shows only card 1.
    QVERIFY(child<QRadioButton>(&list, QStringLiteral("OptValida"))->isChecked());
    QCOMPARE(column(list, 1), QStringList{QStringLiteral("1")});
}

void tst_cardholders_screens::mailHandOffs()
{
    Screens s;
    // Four holders: padded name and address, a blank address, a plain one, and one without
    // consent.
    enrol(s, QStringLiteral("1"), QStringLiteral("  Ana "), QStringLiteral(" ana@example.org "));
    enrol(s, QStringLiteral("2"), QStringLiteral("Bea"), QStringLiteral("   "));
    const qint64 ciro = enrol(s, QStringLiteral("3"), QStringLiteral("Ciro"), QStringLiteral("ciro@example.org"));
    // Not accepted: no promotion goes to her.
    enrol(s, QStringLiteral("4"), QStringLiteral("Dora"), QStringLiteral("dora@example.org"), 0, false);
    frmClientesLista list(s.context());
    QSignalSpy opened(&list, &ChildScreen::openScreenRequested);
    // Editing the mail opens the mass-mail screen with no arguments.
    click(&list, QStringLiteral("cmdEditEmail"));
    QCOMPARE(opened.at(0).at(0).toString(), screenkeys::massEmail());
    QVERIFY(opened.at(0).at(1).toMap().isEmpty());
    click(&list, QStringLiteral("cmdSendEmails"));
    // Read away from the screen: the hand-off comes once the list is read.
    QTRY_COMPARE(opened.size(), 2);
    const QVariantList recipients = opened.at(1).at(1).toMap().value(screenkeys::recipientsArg()).toList();
    // Only Ana and Ciro qualify: a blank address and a holder without consent are left out.
    QCOMPARE(recipients.size(), 2);
    // Names and addresses are trimmed here, and the full name is first and last joined by one
    // space.
    QCOMPARE(recipients.at(0).toMap().value(screenkeys::toNameArg()).toString(), QStringLiteral("Ana Peña"));
    QCOMPARE(recipients.at(0).toMap().value(screenkeys::toArg()).toString(),
             QStringLiteral("ana@example.org"));
    QCOMPARE(recipients.at(1).toMap().value(screenkeys::toNameArg()).toString(), QStringLiteral("Ciro Peña"));

    // Each recipient also carries its card id.
    QCOMPARE(recipients.at(1).toMap().value(screenkeys::idArg()).toLongLong(), ciro);

    // Nobody listed has an address: said, and nothing opened.
    box(&list, QStringLiteral("txtCodigo"))->setText(QStringLiteral("2"));
    click(&list, QStringLiteral("cmdSendEmails"));
    // Filtered to card 2 only, which has a blank address: one message and no new hand-off.
    QTRY_COMPARE(s.dialogs().messages.size(), 1);
    QCOMPARE(s.dialogs().messageTexts(),
             QStringList{QStringLiteral("Ningún tarjetahabiente de la lista acepta promociones con una dirección de "
                                        "Email válida: no se envió nada.")});
    QCOMPARE(opened.size(), 2);
}

// The "Vencen" column, read beside each page of cards: cards on the first
// page and on pages read while scrolling show theirs.
void tst_cardholders_screens::listShowsThePointsThatLapseNext()
{
    Screens s;
    // 1300 cards, enough that the list fills more than one page and must be scrolled to be read
    // whole.
    constexpr int kCards = 1300;
    const QDate today = s.context().now().date();
    {
        // One transaction for all inserts; without commit the guard's scope ends with no cards
        // stored.
        TransactionGuard transaction(s.main(), s.dialect());
        for (int i = 1; i <= kCards; ++i)
            addCard(s.main(), s.dialect(), {.serial = QStringLiteral("S%1").arg(i), .expValue = 0});
        const auto lot = [&](int card, qint64 points, std::optional<QDate> day) {
            addLot(s.main(), s.dialect(),
                   {.serial = QStringLiteral("S%1").arg(card), .points = cents(points), .expiresOn = day});
        };
        // Card 1 has 100.00 and 20.00 due on the same day and 5.00 due later; the column shows
        // only the nearest day's total.
        lot(1, 10000, today.addDays(10));
        lot(1, 2000, today.addDays(10));
        lot(1, 500, today.addDays(90));
        lot(2, 700, today.addDays(-1)); // past its day, not written off yet
        lot(3, 900, std::nullopt);      // never
        // Points due today still count as lapsing next.
        lot(150, 4550, today);
        // Card 1250 sits on a page read only while scrolling.
        lot(1250, 100, today.addDays(365));
        transaction.commit();
    }
    frmClientesLista list(s.context());
    // A fixed size gives the view a known height, so it holds only part of the list and fetches
    // more as it scrolls.
    list.resize(900, 480);
    showActive(&list);
    const auto& model = list.model();
    QCOMPARE(model.headerData(8, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Vencen"));
    // Must reach the end, or card 1250's row would not be in the model yet.
    QVERIFY(scrolledToTheEnd(list));
    QCOMPARE(model.rowCount(), kCards);
    const QStringList shown = column(list, 8);
    const auto day = [](const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
    // The two lots due in ten days add up to 10000 + 2000 = 12000 hundredths, shown as 120.00 with
    // their date.
    QCOMPARE(shown.at(0), QStringLiteral("120.00 el ") + day(today.addDays(10)));
    // Card 2's lot is past its day and card 3's never lapses, so both show nothing.
    QCOMPARE(shown.at(1), QString());
    QCOMPARE(shown.at(2), QString());
    QCOMPARE(shown.at(149), QStringLiteral("45.50 el ") + day(today));
    QCOMPARE(shown.at(1249), QStringLiteral("1.00 el ") + day(today.addDays(365)));
    // Exactly three cards show a value; every other row is empty.
    QCOMPARE(shown.count(QString()), kCards - 3);
}

void tst_cardholders_screens::longListReadsAsItScrolls()
{
    Screens s;
    constexpr int kCards = 2500;
    {
        TransactionGuard transaction(s.main(), s.dialect());
        for (int i = 1; i <= kCards; ++i)
            addCard(s.main(), s.dialect(),
                    {.serial = QStringLiteral("S%1").arg(i),
                     .firstName = QStringLiteral("Nombre%1").arg(i),
                     .lastName = QStringLiteral("Núñez"),
                     .email = QStringLiteral("n%1@example.org").arg(i),
                     .expValue = 0,
                     .issueDate = std::nullopt,
                     .promotions = true});
        transaction.commit();
    }
    // The list reads its rows in pages and hands out more as the view asks.
    frmClientesLista list(s.context());
    // The paged model keeps the item model's contract while it reads on.
    QAbstractItemModelTester tester(const_cast<RowTableModel<Card>*>(&list.model()),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.resize(900, 480);
    showActive(&list);
    const auto& model = list.model();
    // After showing, only the first pages are read and more remain.
    QVERIFY(model.rowCount() < kCards);
    QVERIFY(model.canFetchMore({}));

    // The e-mail hand-off takes every listed holder, also those not read yet.
    QSignalSpy opened(&list, &ChildScreen::openScreenRequested);
    click(&list, QStringLiteral("cmdSendEmails"));
    QTRY_COMPARE(opened.size(), 1);
    const QVariantList recipients = opened.at(0).at(1).toMap().value(screenkeys::recipientsArg()).toList();
    // All 2500 holders are recipients although most rows are not read yet, so the recipient list
    // does not come from the rows shown.
    QCOMPARE(recipients.size(), kCards);
    QCOMPARE(recipients.last().toMap().value(screenkeys::toArg()).toString(),
             QStringLiteral("n%1@example.org").arg(kCards));

    // Scrolling to the end reads the rest, in order; the last row edits the last card.
    QVERIFY(scrolledToTheEnd(list));
    QCOMPARE(model.rowCount(), kCards);
    QCOMPARE(column(list, 1).last(), QStringLiteral("S%1").arg(kCards));
    // Rows come in serial order: zero-based row 1250 holds card S1251.
    QCOMPARE(column(list, 1).at(kCards / 2), QStringLiteral("S%1").arg(kCards / 2 + 1));
    QVERIFY(list.list()->alternatingRowColors());
    list.list()->selectRow(kCards - 1);
    list.CommandPass(QStringLiteral("Editar"));
    // Relies on the fresh database giving the cards ids 1 to 2500 in insert order, so the last row
    // edits id 2500.
    QCOMPARE(opened.at(1).at(1).toMap().value(screenkeys::idArg()).toLongLong(), qint64(kCards));

    // A page that cannot be read is reported once, under the fill that opened the
    // list; the rows read before stay.
    frmClientesLista broken(s.context());
    // The row count after the first page, kept to check that a failed page drops nothing.
    const int before = broken.model().rowCount();
    runSql(s.main(), QStringLiteral("DROP TABLE Card"));
    // The next page is asked for after the table is gone, so that read fails.
    broken.list()->model()->fetchMore({});
    QTRY_COMPARE(s.dialogs().messages.size(), 1);
    // The report names the fill that opened the list rather than the page read.
    QVERIFY2(s.dialogs().messages.first().text.endsWith(QStringLiteral(".frmClientesLista.OptValida_Click")),
             qPrintable(s.dialogs().messages.first().text));
    QCOMPARE(broken.model().rowCount(), before);
    // After the failure there is nothing more to fetch, so scrolling does not try again.
    QVERIFY(!broken.model().canFetchMore({}));
}

void tst_cardholders_screens::enrolledCardWorksAtBothTills()
{
    Screens s;
    // NIP required, so the enrolled card has one both tills can check.
    setCompany(s.main(), s.dialect(), {.includeNip = 1});
    frmClientesAlta screen(s.context());
    fillRequired(&screen, QStringLiteral("4455"));
    box(&screen, QStringLiteral("txtNip"))->setText(QStringLiteral("2580"));
    click(&screen, QStringLiteral("cmdSave"));
    QCOMPARE(s.dialogs().messageTexts(),
             QStringList{QStringLiteral("Los Datos del Cliente se agregaron con exito")});

    const CompanyRules rules = CompanyRules::read(s.main());
    const QLocale mexico(QStringLiteral("es_MX"));
    // The points till finds the new card by serial and NIP on the fixture's date.
    const LookupResult atPoints = CardLookup(s.main(), rules, TillKind::Points)
                                      .findCard(QStringLiteral("4455"), QStringLiteral("2580"), kNow.date());
    QVERIFY(atPoints.shown());
    const TillService points({s.main(), s.dialect()}, rules, cashier(), mexico);
    // The award's amounts are passed as typed text together with the NIP.
    QVERIFY(
        points.award({atPoints.card, QStringLiteral("200"), QStringLiteral("10"), QStringLiteral("2580"), {}})
            .isStored());
    const LookupResult atWallet = CardLookup(s.main(), rules, TillKind::Wallet)
                                      .findCard(QStringLiteral("4455"), QStringLiteral("2580"), kNow.date());
    QVERIFY(atWallet.shown());
    const TillService wallet({s.main(), s.dialect()}, rules, cashier(), mexico);
    // Loading 150 at the wallet till leaves 15000 hundredths on the card.
    QVERIFY(wallet.load({atWallet.card, QStringLiteral("150"), {}}).isStored());
    const CardBalances after = balancesOf(s.main(), QStringLiteral("4455"));
    QCOMPARE(after.wallet, Money::fromHundredths(15000));
    // The points award stored some points on the same card.
    QVERIFY(after.points.hundredths() > 0);
}

// Creates the application and runs every slot; the moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(tst_cardholders_screens)
#include "tst_cardholders_screens.moc"
