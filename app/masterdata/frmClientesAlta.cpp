/*
 * A card holder form that both enrols a new card and edits an existing one; m_editMode, which
 * showRecord sets, switches between the two. load fills the widgets from a Card and remembers the
 * status, last visit and consent as opened. form reads the widgets back and, on an edit, leaves
 * status and last visit unset when they were not changed. save checks the required fields, enrols
 * or changes the card through CardService, then records consent through HolderPrivacyService as a
 * second step. The card buttons depend on edit mode, the user's role and anonymisation, and leave
 * always returns to the card holder list.
 */
#include "frmClientesAlta.h"

#include "CardService.h"
#include "CashierLimits.h"
#include "Database.h"
#include "Dialogs.h"
#include "HolderPrivacyService.h"
#include "ErrorReports.h"
#include "OperationDialogs.h"
#include "PlaceholderPicture.h"
#include "Product.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "SettingRepository.h"
#include "ui_frmClientesAlta.h"

#include <QFileInfo>
#include <QLocale>
#include <QPixmap>

namespace kavuro {

namespace {

// The screen name passed to runGuarded and ErrorLocation with each procedure name.
const QString kScreen = QStringLiteral("frmClientesAlta");
// kStatusTexts and kStatusCodes are parallel arrays: "Perdida" is code 1 and "Inactiva" is code 4.
// Both loops below rely on their three entries lining up.
const QString kStatusTexts[] = {QStringLiteral("Valida"), QStringLiteral("Perdida"),
                                QStringLiteral("Inactiva")};
constexpr int kStatusCodes[] = {0, 1, 4};
const QString kAlways = QStringLiteral("Siempre Valida");
const QString kManual = QStringLiteral("Manual");
// The ExpMode that means a manual expiry date; 0 means always valid, and load shows any other
// stored mode as its number.
constexpr int kManualExpiry = 4;
const QString kPhotoFilter =
    QStringLiteral("Formato jpeg (*.jpg *.jpeg);;Formato gif (*.gif);;Formato bitmap (*.bmp)");

// Maps a shown status to its code; text typed outside the three entries gives nullopt.
std::optional<int> statusCode(const QString& text)
{
    for (int i = 0; i < 3; ++i)
        if (text == kStatusTexts[i])
            return kStatusCodes[i];
    return std::nullopt;
}

// A stored code this screen has no entry for is shown as the number, and is
// kept by a save unless the user chooses an entry.
QString statusText(const std::optional<int>& code)
{
    for (int i = 0; i < 3; ++i)
        if (code == kStatusCodes[i])
            return kStatusTexts[i];
    // With no code stored, the box is left empty.
    return code ? QString::number(*code) : QString();
}

} // namespace

frmClientesAlta::frmClientesAlta(ScreenContext& context, QWidget* parent)
    : EditScreen(context, kScreen, parent), m_ui(std::make_unique<Ui::frmClientesAlta>())
{
    m_ui->setupUi(this);
    // The ID box stays hidden: it only carries the loaded card's ID for cardId and form.
    m_ui->txtId->setVisible(false);
    m_ui->cmdNewCuidad->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    m_ui->cmdNewEstado->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    m_ui->cmdNewPais->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));

    connect(m_ui->txtCode, &QLineEdit::returnPressed, this, [this] {
        // A card reader ends the number with Enter: go on with the name.
        m_ui->txtFirstName->clear();
        m_ui->txtFirstName->setFocus();
    });
    connect(m_ui->cboValida, &QComboBox::textActivated, this, &frmClientesAlta::expiryChosen);
    connect(m_ui->btnBuscarFoto, &QToolButton::clicked, this, &frmClientesAlta::browsePhoto);
    connect(m_ui->cmdNewCuidad, &QToolButton::clicked, this,
            [this] { addName(m_ui->cboCity, QStringLiteral("City")); });
    connect(m_ui->cmdNewEstado, &QToolButton::clicked, this,
            [this] { addName(m_ui->cboState, QStringLiteral("State")); });
    connect(m_ui->cmdNewPais, &QToolButton::clicked, this,
            [this] { addName(m_ui->cboCountry, QStringLiteral("Country")); });
    connect(m_ui->cmdSave, &QPushButton::clicked, this, &frmClientesAlta::save);
    connect(m_ui->cmdCancel, &QPushButton::clicked, this, &frmClientesAlta::leave);
    connect(m_ui->cmdAjuste, &QPushButton::clicked, this, &frmClientesAlta::cmdAjuste_Click);
    connect(m_ui->cmdReponer, &QPushButton::clicked, this, &frmClientesAlta::cmdReponer_Click);
    connect(m_ui->cmdRetirarPromociones, &QPushButton::clicked, this, &frmClientesAlta::cmdRetirarPromociones_Click);
    connect(m_ui->cmdDatosTitular, &QPushButton::clicked, this, &frmClientesAlta::cmdDatosTitular_Click);
    connect(m_ui->cmdEnviarDatos, &QPushButton::clicked, this, &frmClientesAlta::cmdEnviarDatos_Click);
    connect(m_ui->cmdAnonimizar, &QPushButton::clicked, this, &frmClientesAlta::cmdAnonimizar_Click);
    // Both labels appear only once load finds something to show in them.
    m_ui->lblAnonimizado->setVisible(false);
    m_ui->lblPromociones->setVisible(false);
    // Run again by showRecord and after a consent change, because the buttons' visibility depends
    // on the loaded card.
    showCardActions();

    // The list disabled the toolbar when it closed; this screen takes no command.
    SetToolbarButtons(false, false, false, false, false);
    opening();
}

frmClientesAlta::~frmClientesAlta() = default;

// Sets the enrolment defaults: always valid, status Valida, zero balances and the three name lists
// loaded. The NIP box appears only when the setting asks for it. Issue and last-visit dates start
// at today, and the expiry date a year later.
void frmClientesAlta::opening()
{
    showPhoto();
    m_ui->cboValida->setCurrentText(kAlways);
    m_ui->cboStatus->setCurrentText(kStatusTexts[0]);
    m_ui->txtValue->setText(QStringLiteral("0"));
    m_ui->txtPoints->setText(QStringLiteral("0"));
    showExpiryDate(false);
    findstates();
    findCity();
    findCountry();
    showNip(false);
    // If reading the setting fails inside runGuarded, m_nipShown is not set here, so the NIP stays
    // hidden.
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("Form_Load"), [this] {
        if (SettingRepository(m_context.data()).includeNip()) {
            m_nipShown = true;
            showNip(true);
        }
    });
    const QDate today = m_context.now().date();
    m_ui->DTPicker1->setDate(today);
    m_ui->DTPicker2->setDate(today);
    m_ui->DTPicker3->setDate(today.addYears(1));
}

// m_nipShown decides whether the NIP appears at all; required only adds the star, which enrolment
// shows and a loaded record hides.
void frmClientesAlta::showNip(bool required)
{
    m_ui->lblNip->setVisible(m_nipShown);
    m_ui->txtNip->setVisible(m_nipShown);
    m_ui->lblNipStar->setVisible(m_nipShown && required);
}

// The edit text is cleared both before and after filling, because addItems on an empty combo makes
// the first item current; on a read failure the box stays empty.
void frmClientesAlta::fillNames(QComboBox* box, const QString& settingType, const QString& procedure)
{
    box->clear();
    box->setEditText(QString());
    runGuarded(m_context.dialogs(), kScreen, procedure, [&] {
        box->addItems(SettingRepository(m_context.data()).values(settingType));
        box->setEditText(QString());
    });
}

void frmClientesAlta::findstates()
{
    fillNames(m_ui->cboState, QStringLiteral("State"), QStringLiteral("findstates"));
}

void frmClientesAlta::findCity()
{
    fillNames(m_ui->cboCity, QStringLiteral("City"), QStringLiteral("findCity"));
}

void frmClientesAlta::findCountry()
{
    fillNames(m_ui->cboCountry, QStringLiteral("Country"), QStringLiteral("findCountry"));
}

// Stores the name typed in the combo as a new setting of settingType and reloads that combo's
// list. Empty text is refused first, and so is a name the card's City column could not store.
void frmClientesAlta::addName(QComboBox* box, const QString& settingType)
{
    const QString name = box->currentText();
    if (name.isEmpty()) {
        m_context.dialogs().message(QStringLiteral("Debe de elegir algun nombre primero!"),
                                    MessageIcon::Warning, QStringLiteral("Confirmación"), MessageButtons::Ok);
        box->setEnabled(true);
        box->setFocus();
        return;
    }
    // Reuses the card's own field check by putting the name in City, whichever list the name is
    // for.
    if (const auto refusal = CardService::unstorableField(Card{.City = name}, QString())) {
        m_context.dialogs().message(*refusal, MessageIcon::Warning, appTitle(), MessageButtons::Ok);
        return;
    }
    const bool added = runGuarded(m_context.dialogs(), kScreen, QStringLiteral("cmdNew") + settingType,
                                  [&] { SettingRepository(m_context.data()).add(settingType, name); });
    if (!added)
        return;
    // The box decides which list is reloaded; any box other than city or state reloads countries.
    if (box == m_ui->cboCity)
        findCity();
    else if (box == m_ui->cboState)
        findstates();
    else
        findCountry();
}

void frmClientesAlta::showPhoto()
{
    // A missing or unreadable picture shows the placeholder.
    const QString path = m_ui->txtRutaFoto->text();
    QPixmap picture;
    if (!path.isEmpty() && QFileInfo(path).isFile())
        picture.load(path);
    if (picture.isNull())
        picture = QPixmap::fromImage(placeholderPicture());
    m_ui->imgFoto->setPixmap(picture);
}

void frmClientesAlta::browsePhoto()
{
    const QString path =
        m_context.dialogs().openFileName(QStringLiteral("Buscar imagen"), kPhotoFilter, QString());
    // A cancelled dialog or a path that is not a file clears the path, so showPhoto falls back to
    // the placeholder.
    m_ui->txtRutaFoto->setText(!path.isEmpty() && QFileInfo(path).isFile() ? path : QString());
    showPhoto();
}

void frmClientesAlta::showExpiryDate(bool shown)
{
    m_ui->lblVence->setVisible(shown);
    m_ui->DTPicker3->setVisible(shown);
}

void frmClientesAlta::expiryChosen(const QString& text)
{
    // Only the Manual entry shows the expiry date picker.
    showExpiryDate(text == kManual);
}

// Loads the card with this ID and switches the form to edit mode. An unknown ID leaves the form as
// it was, but the card buttons are refreshed either way.
void frmClientesAlta::showRecord(qint64 id)
{
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("showRecord"), [&] {
        const auto card = CardRepository(m_context.data()).findById(id);
        if (!card)
            return;
        load(*card);
        showTextsFromTheStart();
        m_editMode = true;
        // On an edit the NIP box stays visible when the setting asks for it, but without the
        // required star.
        showNip(false);
    });
    showCardActions();
}

void frmClientesAlta::showCardActions()
{
    // Only an issued card has balances to correct or to move.
    const bool approver = canApprove(m_context.session().user.Role);
    // Adjustment, replacement and anonymisation need an approver as well as a loaded card. Every
    // button but holder data disappears once the holder is anonymised.
    const bool shown = m_editMode && approver;
    m_ui->cmdAjuste->setVisible(shown && !m_anonymised);
    m_ui->cmdReponer->setVisible(shown && !m_anonymised);
    m_ui->cmdDatosTitular->setVisible(m_editMode);
    m_ui->cmdEnviarDatos->setVisible(m_editMode && !m_anonymised);
    m_ui->cmdRetirarPromociones->setVisible(m_editMode && !m_anonymised);
    // Withdrawing is offered only while the card, as opened or last reread, accepts promotions.
    m_ui->cmdRetirarPromociones->setEnabled(m_openedConsent);
    m_ui->cmdAnonimizar->setVisible(shown && !m_anonymised);
}

// nullopt when the hidden ID box is empty or not a number, which makes the card buttons do
// nothing.
std::optional<qint64> frmClientesAlta::cardId() const
{
    bool ok = false;
    const qint64 id = m_ui->txtId->text().trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// m_openedConsent keeps the stored consent so recordConsent can skip an unchanged edit. The label
// lists the last consent change and any bounced address, and it is hidden when there is neither.
void frmClientesAlta::showConsent(const Card& card)
{
    m_ui->chkPromociones->setChecked(card.PromoConsent);
    m_openedConsent = card.PromoConsent;
    QStringList lines;
    if (card.PromoConsentDate.isValid())
        lines << QStringLiteral("%1 desde el %2 (registró %3).")
                     .arg(card.PromoConsent ? QStringLiteral("Acepta promociones")
                                            : QStringLiteral("No acepta promociones"),
                          QLocale().toString(card.PromoConsentDate, QStringLiteral("dd/MM/yyyy HH:mm")),
                          card.PromoConsentBy);
    if (card.EmailBounced.isValid())
        lines << QStringLiteral("El servidor de correo rechazó esta dirección el %1: no recibe promociones hasta "
                                "que se cambie el Email.")
                     .arg(QLocale().toString(card.EmailBounced, QStringLiteral("dd/MM/yyyy")));
    m_ui->lblPromociones->setText(lines.join(u'\n'));
    m_ui->lblPromociones->setVisible(!lines.isEmpty());
}

// Nothing personal is left to edit: the card and its rows stay as they are.
void frmClientesAlta::showAnonymised(const QDateTime& when)
{
    // An invalid date means not anonymised: the label is hidden and every box keeps its state.
    m_anonymised = when.isValid();
    m_ui->lblAnonimizado->setVisible(m_anonymised);
    if (!m_anonymised)
        return;
    m_ui->lblAnonimizado->setText(
        QStringLiteral("%1 el %2. Los respaldos anteriores conservan sus datos.")
            .arg(HolderPrivacyService::anonymisedText(), QLocale().toString(when, QStringLiteral("dd/MM/yyyy"))));
    m_ui->lblAnonimizado->setToolTip(HolderPrivacyService::backupNotice());
    // The name box shows the anonymised text that the card and its movements now carry.
    m_ui->txtFirstName->setText(HolderPrivacyService::anonymisedText());
    // Its consent ended with the data: nothing to say about it any more.
    m_ui->lblPromociones->setVisible(false);
    // Save is disabled with the boxes, so the form cannot write holder data back onto the
    // anonymised card.
    for (QWidget* box : std::initializer_list<QWidget*>{
             m_ui->txtNip, m_ui->txtFirstName, m_ui->txtLastName, m_ui->txtEmail, m_ui->chkEmail, m_ui->txtTel,
             m_ui->cboCity, m_ui->cboState, m_ui->cboCountry, m_ui->txtAddress, m_ui->txtPostal, m_ui->txtAge,
             m_ui->btnBuscarFoto, m_ui->chkPromociones, m_ui->cmdNewCuidad, m_ui->cmdNewEstado,
             m_ui->cmdNewPais, m_ui->cmdSave})
        box->setEnabled(false);
}

// Withdraws through HolderPrivacyService, then rereads the card so the consent label and
// m_openedConsent match what was stored; this disables the button.
void frmClientesAlta::cmdRetirarPromociones_Click()
{
    const auto id = cardId();
    if (!id)
        return;
    const SaveOutcome outcome =
        HolderPrivacyService(m_context.data(), m_context.session().user, m_context.now()).withdraw(*id);
    if (!outcome.saved()) {
        showFailure(outcome);
        return;
    }
    m_context.dialogs().information(outcome.message);
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("cmdRetirarPromociones_Click"), [&] {
        if (const auto card = CardRepository(m_context.data()).findById(*id))
            showConsent(*card);
    });
    showCardActions();
}

void frmClientesAlta::cmdDatosTitular_Click()
{
    if (const auto id = cardId())
        OpenScreen(screenkeys::holderData(), {{screenkeys::idArg(), *id}});
}

void frmClientesAlta::cmdEnviarDatos_Click()
{
    const auto id = cardId();
    if (!id)
        return;
    // The check uses the Email box as shown on the form, not the stored address.
    if (m_ui->txtEmail->text().trimmed().isEmpty()) {
        m_context.dialogs().information(QStringLiteral("El titular no tiene dirección de Email."));
        return;
    }
    OpenScreen(screenkeys::holderDataEmail(), {{screenkeys::idArg(), *id}});
}

// Asks until the reason has text besides spaces; a cancel returns nullopt, which stops the
// anonymisation.
std::optional<QString> frmClientesAlta::askAnonymiseReason()
{
    Dialogs& dialogs = m_context.dialogs();
    for (;;) {
        const auto typed = dialogs.askText(QStringLiteral("Anonimizar titular"),
                                           QStringLiteral("Motivo (por ejemplo, solicitud del titular y su fecha):"),
                                           false);
        if (!typed)
            return std::nullopt;
        if (!typed->trimmed().isEmpty())
            return typed;
        dialogs.information(QStringLiteral("Escriba el motivo. Es un dato requerido."));
    }
}

void frmClientesAlta::cmdAnonimizar_Click()
{
    const auto id = cardId();
    if (!id)
        return;
    Dialogs& dialogs = m_context.dialogs();
    // The question names the card by the serial in txtCode; answering No stops before any reason
    // is asked.
    if (!dialogs.askYesNo(
            QStringLiteral("Se borrarán para siempre el nombre, la dirección, el teléfono, el Email, la foto y el "
                           "NIP del titular de la tarjeta %1 y de las tarjetas que tuvo antes o después de una "
                           "reposición. La tarjeta y sus movimientos se conservan como \"%2\".\n\n%3\n\n"
                           "¿Desea anonimizar al titular?")
                .arg(m_ui->txtCode->text(), HolderPrivacyService::anonymisedText(),
                     HolderPrivacyService::backupNotice()),
            MessageIcon::Critical, QStringLiteral("Anonimizar titular")))
        return;
    const std::optional<QString> reason = askAnonymiseReason();
    if (!reason)
        return;
    const SaveOutcome outcome =
        HolderPrivacyService(m_context.data(), m_context.session().user, m_context.now()).anonymise(*id, *reason);
    // A refusal (rights, reason, balance left, already anonymised) is shown as a warning; other
    // failures go through showFailure.
    if (outcome.status == SaveOutcome::Status::Refused) {
        dialogs.warning(outcome.message);
        return;
    }
    if (!outcome.saved()) {
        showFailure(outcome);
        return;
    }
    dialogs.information(outcome.message + u'\n' + HolderPrivacyService::backupNotice());
    // Reloading the card shows the anonymised label, disables the boxes and hides the buttons that
    // no longer apply.
    showRecord(*id);
}

// Records the checkbox as consent for the saved card. On an edit with the box unchanged nothing is
// written. Otherwise the source is the card screen on an edit and the enrolment on a new card.
// Returns false after showing the failure.
bool frmClientesAlta::recordConsent(qint64 cardId)
{
    const bool accepted = m_ui->chkPromociones->isChecked();
    if (m_editMode && accepted == m_openedConsent)
        return true;
    const SaveOutcome outcome = HolderPrivacyService(m_context.data(), m_context.session().user, m_context.now())
                                    .recordConsent(cardId, accepted,
                                                   m_editMode ? HolderPrivacyService::fromCardScreen()
                                                              : HolderPrivacyService::fromEnrolment());
    if (!outcome.saved())
        showFailure(outcome);
    return outcome.saved();
}

void frmClientesAlta::cmdAjuste_Click()
{
    // The balances as shown on the form are passed to the adjustment dialog as its context line.
    const OfferOutcome outcome = offerAdjustment(m_context, m_ui->txtCode->text(), this,
                                                 QStringLiteral("Saldo actual: monedero %1, puntos %2.")
                                                     .arg(m_ui->txtValue->text(), m_ui->txtPoints->text()));
    if (!outcome.stored())
        return;
    // Only the balances: the holder's data being edited stays as typed.
    m_ui->txtValue->setText(outcome.result.wallet.format());
    m_ui->txtPoints->setText(outcome.result.points.format());
}

void frmClientesAlta::cmdReponer_Click()
{
    const OfferOutcome outcome = offerReplacement(m_context, m_ui->txtCode->text(), this);
    if (!outcome.stored())
        return;
    // The form showed the old card as it was before it became "Perdida": a
    // save from it would make it valid again. The new card, with the
    // balances and the holder's data, is what the cashier hands over.
    runGuarded(m_context.dialogs(), kScreen, QStringLiteral("cmdReponer_Click"), [&] {
        const CardRepository cards(m_context.data());
        if (const auto id = cards.idOf(outcome.result.cardSerial))
            showRecord(*id);
    });
}

// Fills every box from the card and makes the serial read-only; the NIP box is always cleared.
void frmClientesAlta::load(const Card& card)
{
    m_ui->txtId->setText(card.ID ? QString::number(*card.ID) : QString());
    m_ui->txtCode->setText(card.CardSerial);
    m_ui->txtCode->setReadOnly(true);
    // The stored NIP is a hash: never shown; an empty box keeps it.
    m_ui->txtNip->clear();
    m_ui->txtFirstName->setText(card.FirstName);
    m_ui->txtLastName->setText(card.LastName);
    m_ui->txtTel->setText(card.Phone1);
    m_ui->txtAge->setText(card.Age);
    m_ui->txtAddress->setText(card.Address);
    m_ui->cboCity->setEditText(card.City);
    m_ui->cboState->setEditText(card.State);
    m_ui->cboCountry->setEditText(card.County);
    m_ui->txtPostal->setText(card.Postal);
    m_ui->txtEmail->setText(card.Email);
    m_ui->txtRutaFoto->setText(card.pic);
    showConsent(card);
    m_ui->txtValue->setText(card.AvailableAmount.format());
    m_ui->txtPoints->setText(card.LoyaltyPoint.format());
    if (card.IssueDate.isValid())
        m_ui->DTPicker1->setDate(card.IssueDate.date());
    if (card.LastVisited.isValid())
        m_ui->DTPicker2->setDate(card.LastVisited.date());
    m_ui->cboStatus->setEditText(statusText(card.Active));
    // The status and last visit as opened are kept so form can tell whether the user changed them.
    m_openedStatus = m_ui->cboStatus->currentText();
    m_openedLastVisit = m_ui->DTPicker2->date();
    // ExpMode 0 shows Siempre Valida, and kManualExpiry shows Manual with its date. Any other
    // stored mode is shown as its number, and a missing mode leaves the box empty.
    const bool manual = card.ExpMode == kManualExpiry;
    if (card.ExpMode == 0)
        m_ui->cboValida->setEditText(kAlways);
    else if (manual)
        m_ui->cboValida->setEditText(kManual);
    else
        m_ui->cboValida->setEditText(card.ExpMode ? QString::number(*card.ExpMode) : QString());
    showExpiryDate(manual);
    if (manual && card.ExpDate.isValid())
        m_ui->DTPicker3->setDate(card.ExpDate.date());
    showPhoto();
    // Called last, so for an anonymised card it overwrites the name box and disables the fields
    // after they were filled.
    showAnonymised(card.Anonymised);
}

// Reads the widgets back into a Card for CardService; an empty ID box leaves the ID unset.
Card frmClientesAlta::form() const
{
    Card card;
    if (!m_ui->txtId->text().trimmed().isEmpty())
        card.ID = m_ui->txtId->text().trimmed().toLongLong();
    card.CardSerial = m_ui->txtCode->text();
    card.FirstName = m_ui->txtFirstName->text();
    card.LastName = m_ui->txtLastName->text();
    card.Phone1 = m_ui->txtTel->text();
    card.Age = m_ui->txtAge->text();
    card.Address = m_ui->txtAddress->text();
    card.City = m_ui->cboCity->currentText();
    card.State = m_ui->cboState->currentText();
    card.County = m_ui->cboCountry->currentText();
    card.Postal = m_ui->txtPostal->text();
    card.Email = m_ui->txtEmail->text();
    card.pic = m_ui->txtRutaFoto->text();
    card.IssueDate = m_ui->DTPicker1->date().startOfDay();
    const QString status = m_ui->cboStatus->currentText();
    // On an edit, an unchanged status or last visit stays unset in the Card, so a stored code this
    // screen has no entry for is not overwritten. On enrolment both are always set, and a status
    // typed outside the list gives no code.
    if (!m_editMode || status != m_openedStatus)
        card.Active = statusCode(status);
    if (!m_editMode || m_ui->DTPicker2->date() != m_openedLastVisit)
        card.LastVisited = m_ui->DTPicker2->date().startOfDay();
    // Only Siempre Valida and Manual set ExpMode. Any other text, such as a stored mode shown as a
    // number, leaves ExpMode and ExpDate unset.
    const QString expiry = m_ui->cboValida->currentText();
    if (expiry == kAlways)
        card.ExpMode = 0;
    else if (expiry == kManual) {
        card.ExpMode = kManualExpiry;
        card.ExpDate = m_ui->DTPicker3->date().startOfDay();
    }
    return card;
}

bool frmClientesAlta::requireFields()
{
    Dialogs& dialogs = m_context.dialogs();
    using Field = CardService::RequiredField;
    // The shared helper kavuro::requireFields stops at the first empty box; it is not this method
    // calling itself.
    if (!kavuro::requireFields(dialogs, {{m_ui->txtCode, CardService::requiredMessage(Field::CardSerial)},
                                         {m_ui->txtFirstName, CardService::requiredMessage(Field::FirstName)},
                                         {m_ui->txtLastName, CardService::requiredMessage(Field::LastName)},
                                         {m_ui->txtEmail, CardService::requiredMessage(Field::Email)}}))
        return false;
    // On an edit an empty NIP keeps the stored one: it is asked for only
    // when a card is issued.
    if (m_nipShown && !m_editMode)
        return kavuro::requireFields(dialogs, {{m_ui->txtNip, CardService::requiredMessage(Field::Nip)}});
    return true;
}

// Changes the card on an edit and enrols it otherwise. The NIP is passed only when the screen
// shows it.
void frmClientesAlta::save()
{
    if (!requireFields())
        return;
    const CardService service(m_context.data());
    const QString nip = m_nipShown ? m_ui->txtNip->text() : QString();
    // form() is read only after requireFields has passed, so the serial, names and Email are
    // filled.
    const SaveOutcome outcome = m_editMode ? service.change(form(), nip) : service.enrol(form(), nip);
    if (!outcome.saved()) {
        showFailure(outcome);
        return;
    }
    // The holder's data is stored; a consent that could not be is said, and the screen stays.
    if (recordConsent(outcome.id))
        showOutcome(outcome, QStringLiteral("cmdSave_Click"));
    else if (!m_editMode)
        showRecord(outcome.id);
}

// A refusal shows its message alone. A failure shows the error's description, then where it
// happened, always reported under cmdSave_Click whichever action failed.
void frmClientesAlta::showFailure(const SaveOutcome& outcome)
{
    Dialogs& dialogs = m_context.dialogs();
    if (outcome.status == SaveOutcome::Status::Refused) {
        dialogs.information(outcome.message);
        return;
    }
    // The screen stays open in its mode with its data.
    dialogs.information(outcome.error->description());
    dialogs.information(ErrorLocation(outcome.error->source(), kScreen, QStringLiteral("cmdSave_Click")));
}

// Only a newly added card with the Email box ticked opens the welcome email, addressed to the
// typed name and Email; every save then leaves the form.
void frmClientesAlta::afterSaved(const SaveOutcome& outcome)
{
    if (outcome.status == SaveOutcome::Status::Added && m_ui->chkEmail->isChecked())
        OpenScreen(screenkeys::welcomeEmail(),
                   {{screenkeys::toNameArg(), m_ui->txtFirstName->text() + u' ' + m_ui->txtLastName->text()},
                    {screenkeys::toArg(), m_ui->txtEmail->text()}});
    leave();
}

void frmClientesAlta::CommandPass(const QString& srcPerformWhat)
{
    if (srcPerformWhat == QLatin1String("Cerrar"))
        leave();
}

// m_leaving makes leave run only once, whether it comes from Cancel, the Cerrar command or
// afterSaved.
void frmClientesAlta::leave()
{
    if (m_leaving)
        return;
    m_leaving = true;
    // Closing every child first: the list never opens beside another screen.
    CloseChildForms();
    OpenScreen(screenkeys::cardHolders());
    close();
}

// Opens the form for enrolment unless the arguments carry a non-blank ID; in that case that card
// is loaded for editing.
QWidget* createCardEnrolmentScreen(ScreenContext& context, const ScreenArgs& args, QWidget* parent)
{
    auto* screen = new frmClientesAlta(context, parent);
    const QVariant id = args.value(screenkeys::idArg());
    if (id.isValid() && !id.toString().trimmed().isEmpty())
        screen->showRecord(id.toLongLong());
    return screen;
}

} // namespace kavuro
