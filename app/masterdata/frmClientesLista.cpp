/*
 * The card holder list screen shows cards page by page through a PagedRowModel and opens the
 * enrolment screen to add or edit them. The list is filtered by the valid, expired or blocked
 * options, a typed search, or the promotions box. Each showList clears the model and the expiry
 * cache it shares with the page reader, and the reader fills that cache for each page so the
 * "Vencen" column can look it up. Deleting reads the card again, and a card with balance needs an
 * approving role and a typed reason before it is written off. Sending emails reads every recipient
 * of the current filter behind a cancellable progress dialog, then hands them to the mass email
 * screen.
 */
#include "frmClientesLista.h"

#include "CardRecipientReader.h"
#include "CashierLimits.h"
#include "Database.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "HolderPrivacyService.h"
#include "OperationsService.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "ui_frmClientesLista.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QProgressDialog>

namespace kavuro {

namespace {

// Serves as the object name and as the screen name that runGuarded reports failures under.
const QString kScreen = QStringLiteral("frmClientesLista");
// Asked alone when the card has no balance, and appended to the balance warning when it has one.
const QString kConfirmDelete = QStringLiteral("Esta seguro que desea Eliminar este Trajetahabiente?");
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

} // namespace

// The expiry column reads the cache that the page reader fills. It is empty when there is no cache
// or the serial is not in it yet; otherwise it shows the formatted points, " el ", and the date.
std::vector<ListColumn<Card>> cardHolderColumns(std::shared_ptr<const ListedExpiries> expiries)
{
    const auto nextExpiry = [expiries](const Card& c) {
        if (!expiries)
            return QString();
        const auto found = expiries->byCard.constFind(c.CardSerial);
        return found == expiries->byCard.cend()
                   ? QString()
                   : found->points.format() + QStringLiteral(" el ") + columnformat::date(found->date);
    };
    return {
        {QStringLiteral("Id"), 50, [](const Card& c) { return c.ID ? QString::number(*c.ID) : QString(); },
         kRight},
        {QStringLiteral("Serial"), 110, [](const Card& c) { return c.CardSerial; }},
        {QStringLiteral("Nombre"), 130,
         [](const Card& c) {
             // Anonymised holders show the fixed text in place of the first name; the other
             // columns show what is stored.
             return c.Anonymised.isValid() ? HolderPrivacyService::anonymisedText() : c.FirstName;
         }},
        {QStringLiteral("Apellido"), 130, [](const Card& c) { return c.LastName; }},
        {QStringLiteral("Email"), 200, [](const Card& c) { return c.Email; }},
        {QStringLiteral("Saldo"), 80, [](const Card& c) { return columnformat::money(c.AvailableAmount); },
         kRight},
        {QStringLiteral("Puntos"), 80, [](const Card& c) { return columnformat::money(c.LoyaltyPoint); },
         kRight},
        {QStringLiteral("activo"), 50,
         [](const Card& c) { return c.Active ? QString::number(*c.Active) : QString(); }, kRight},
        // The points that lapse next and their last day.
        {QStringLiteral("Vencen"), 130, nextExpiry, kRight},
        {QStringLiteral("Promociones"), 85,
         [](const Card& c) { return c.PromoConsent ? QStringLiteral("Sí") : QStringLiteral("No"); }},
    };
}

// Pages are read by key: the last loaded row's ID is the cursor, and there is none for the first
// page. The repository and filter are captured by value, so a later showList does not change a
// reader already handed to the model.
PagedRowModel<Card>::PageReader cardHolderPages(const CardRepository& cards, const CardListFilter& filter,
                                                std::shared_ptr<ListedExpiries> expiries)
{
    return [cards, filter, expiries](const Card* last, int count) {
        QList<Card> page = cards.listPage(filter, last ? last->ID : std::nullopt, count);
        // Expiries are looked up only for the serials of the page just read and merged into the
        // cache, so the cache grows as the list scrolls.
        if (expiries && expiries->queries && !page.isEmpty()) {
            QStringList serials;
            serials.reserve(page.size());
            for (const Card& card : page)
                serials << card.CardSerial;
            expiries->byCard.insert(expiries->queries->nextExpiries(serials, expiries->today));
        }
        return page;
    };
}

// The columns and every page reader that showList opens share m_expiries.
frmClientesLista::frmClientesLista(ScreenContext& context, QWidget* parent)
    : ListScreen(context, parent), m_ui(std::make_unique<Ui::frmClientesListaPanel>()),
      m_expiries(std::make_shared<ListedExpiries>()),
      m_model(new PagedRowModel<Card>(cardHolderColumns(m_expiries), this))
{
    setObjectName(kScreen);
    setWindowTitle(QStringLiteral("Lista de Clientes"));
    auto* panel = new QWidget(this);
    m_ui->setupUi(panel);
    // This assumes ListScreen's layout is a box layout; the filter panel goes above the list.
    static_cast<QBoxLayout*>(layout())->insertWidget(0, panel);
    resize(1020, 480);
    setModel(m_model);

    connect(m_ui->OptValida, &QRadioButton::clicked, this, [this] { fill(CardList::Valid); });
    connect(m_ui->OptVencida, &QRadioButton::clicked, this, [this] { fill(CardList::Expired); });
    connect(m_ui->OptBoletinada, &QRadioButton::clicked, this, [this] { fill(CardList::Blocked); });
    // Each keystroke replaces the option filter with a search.
    connect(m_ui->txtCodigo, &QLineEdit::textChanged, this, &frmClientesLista::search);
    m_ui->txtCodigo->installEventFilter(this);
    connect(m_ui->cmdEditEmail, &QPushButton::clicked, this, [this] { OpenScreen(screenkeys::massEmail()); });
    connect(m_ui->cmdSendEmails, &QPushButton::clicked, this, &frmClientesLista::sendEmails);
    connect(m_ui->cmdBajaCorreo, &QPushButton::clicked, this, &frmClientesLista::withdrawByReply);
    // The promotions box reruns the last filter under its last procedure name.
    connect(m_ui->cboPromociones, &QComboBox::currentIndexChanged, this,
            [this] { showList(m_filter, m_procedure); });
    connect(this, &ListScreen::rowActivated, this, [this] { edit(); });
    // Page reads can fail while the view lays out or scrolls; those errors go to reportFailure
    // instead.
    m_model->setFailureHandler([this](std::exception_ptr error) { reportFailure(error); });

    fill(CardList::Valid);
    SetToolbarButtons(true, true, true, true, true);
}

frmClientesLista::~frmClientesLista() = default;

CardRepository frmClientesLista::repository() const
{
    return CardRepository(m_context.data());
}

void frmClientesLista::fill(CardList which)
{
    // The array is indexed by int(which), so its order, like that of options, has to follow
    // CardList's values.
    static const QString procedures[] = {QStringLiteral("OptValida_Click"),
                                         QStringLiteral("OptVencida_Click"),
                                         QStringLiteral("OptBoletinada_Click")};
    QRadioButton* options[] = {m_ui->OptValida, m_ui->OptVencida, m_ui->OptBoletinada};
    const int index = int(which);
    // The valid/expired split uses the context's clock, not the PC's.
    showList(CardListFilter::of(which, m_context.now().date()), procedures[index]);
    options[index]->setChecked(true);
}

void frmClientesLista::search(const QString& typed)
{
    showList(CardListFilter::search(typed), QStringLiteral("txtCodigo_Change"));
}

std::optional<bool> frmClientesLista::promotionsShown() const
{
    // 1 shows only holders who accept promotions, 2 only those who do not; 0 or no choice adds no
    // condition.
    switch (m_ui->cboPromociones->currentIndex()) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        return std::nullopt;
    }
}

void frmClientesLista::showList(const CardListFilter& filter, const QString& procedure)
{
    // The filter is kept so that reruns and the recipient reader use the same one, with the
    // promotions box applied.
    m_filter = filter;
    m_filter.promotions = promotionsShown();
    m_procedure = procedure;
    // Model and cache are cleared before the new reader opens, so no stale rows or expiries stay
    // on screen.
    m_model->clear();
    m_expiries->byCard.clear();
    m_expiries->queries.emplace(m_context.data());
    m_expiries->today = m_context.now().date();
    // A failure on the first page is reported under the procedure that asked for the list.
    runGuarded(m_context.dialogs(), kScreen, procedure,
               [&] { m_model->open(cardHolderPages(repository(), m_filter, m_expiries)); });
    afterFill();
}

void frmClientesLista::reportFailure(std::exception_ptr error)
{
    // The view asked for the page while laying out or scrolling: report once it is done.
    QMetaObject::invokeMethod(
        this,
        [this, error, procedure = m_procedure] {
            // The error is thrown again inside runGuarded so it is reported like any other
            // failure, under the procedure current when it happened.
            runGuarded(m_context.dialogs(), kScreen, procedure, [&] { std::rethrow_exception(error); });
        },
        Qt::QueuedConnection);
}

bool frmClientesLista::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the search box makes it ready for the next card read.
    if (watched == m_ui->txtCodigo && event->type() == QEvent::FocusIn)
        m_ui->txtCodigo->clear();
    // The event is not consumed; clearing the box is only a side effect.
    return ListScreen::eventFilter(watched, event);
}

void frmClientesLista::closeEvent(QCloseEvent* event)
{
    SetToolbarButtons(false, false, false, false, false);
    ListScreen::closeEvent(event);
}

std::optional<qint64> frmClientesLista::selectedId() const
{
    const int row = currentRow();
    // Rejects a current row that is no longer in the model, such as one left over after a clear.
    if (row < 0 || row >= m_model->rowCount())
        return std::nullopt;
    return m_model->rowAt(row).ID;
}

void frmClientesLista::CommandPass(const QString& srcPerformWhat)
{
    if (srcPerformWhat == QLatin1String("Agregar")) {
        // New mode: no ID argument is passed.
        CloseChildForms();
        OpenScreen(screenkeys::cardEnrolment());
    } else if (srcPerformWhat == QLatin1String("Editar")) {
        edit();
    } else if (srcPerformWhat == QLatin1String("Eliminar")) {
        remove();
    } else if (srcPerformWhat == QLatin1String("Cerrar")) {
        close();
    }
}

void frmClientesLista::edit()
{
    const auto id = selectedId();
    if (!id)
        return;
    CloseChildForms();
    OpenScreen(screenkeys::cardEnrolment(), {{screenkeys::idArg(), *id}});
    // The list closes because the enrolment screen returns to it on every way out.
    close();
}

void frmClientesLista::remove()
{
    const auto id = selectedId();
    if (!id)
        return;
    Dialogs& dialogs = m_context.dialogs();
    // The balances as they are now, not as the list read them.
    std::optional<Card> card;
    // A false result means the read threw and was already reported.
    if (!runGuarded(dialogs, kScreen, QStringLiteral("CommandPass"),
                    [&] { card = repository().findById(*id); }))
        return;
    // The card has gone since the list was read, so the list is reread.
    if (!card) {
        fill(CardList::Valid);
        return;
    }
    // Any wallet money or points makes the delete a write-off, which needs approval and a reason;
    // otherwise a plain yes/no is enough and the reason stays empty.
    const bool hasBalance = !card->AvailableAmount.isZero() || !card->LoyaltyPoint.isZero();
    QString reason;
    if (hasBalance ? !confirmWriteOff(*card, &reason)
                   : !dialogs.askYesNo(kConfirmDelete, MessageIcon::Critical, QStringLiteral("Confirmación")))
        return;
    OperationOutcome outcome;
    if (!runGuarded(dialogs, kScreen, QStringLiteral("CommandPass"), [&] {
            outcome = OperationsService(m_context.data(), m_context.session().user)
                          .deleteCard(*id, card->AvailableAmount, card->LoyaltyPoint, reason);
        }))
        return;
    // When the delete is not stored, the service's message is shown and the list is reread to show
    // the current state.
    if (!outcome.stored) {
        dialogs.warning(outcome.message);
        fill(CardList::Valid);
        return;
    }
    dialogs.message(QStringLiteral("El registo fue eliminado con exito!"), MessageIcon::Warning,
                    QStringLiteral("Confirmation"), MessageButtons::Ok);
    fill(CardList::Valid);
}

bool frmClientesLista::confirmWriteOff(const Card& card, QString* reason)
{
    Dialogs& dialogs = m_context.dialogs();
    const QString balances =
        QStringLiteral("La tarjeta %1 (%2 %3) tiene Saldo Monedero %4 y Saldo Puntos %5.")
            .arg(card.CardSerial, card.FirstName, card.LastName, card.AvailableAmount.format(),
                 card.LoyaltyPoint.format());
    // A role that cannot approve only sees the balances and the refusal.
    if (!canApprove(m_context.session().user.Role)) {
        dialogs.warning(balances + u'\n' + OperationsService::writeOffNotAllowedMessage());
        return false;
    }
    if (!dialogs.askYesNo(
            balances +
                QStringLiteral("\nSi la elimina, ese saldo y esos puntos se dan de baja y quedan "
                               "registrados como \"Baja de tarjeta\" con el motivo que "
                               "escriba.\n") +
                kConfirmDelete,
            MessageIcon::Critical, QStringLiteral("Confirmación")))
        return false;
    // The prompt repeats until the text is not blank or is cancelled. The text is kept as typed,
    // not trimmed.
    for (;;) {
        const auto typed = dialogs.askText(
            QStringLiteral("Baja de tarjeta"),
            QStringLiteral("Motivo de la baja del saldo de la tarjeta %1:").arg(card.CardSerial), false);
        if (!typed)
            return false;
        if (!typed->trimmed().isEmpty()) {
            *reason = *typed;
            return true;
        }
        dialogs.information(QStringLiteral("Escriba el motivo. Es un dato requerido."));
    }
}

// Every listed holder, also those the list has not scrolled to yet, read
// away from the screen: a long list shows its progress and can be cancelled.
void frmClientesLista::sendEmails()
{
    // Only one read runs at a time; the button also stays disabled until endRead.
    if (m_reader)
        return;
    m_reader = new CardRecipientReader(m_context.data(), m_filter, this);
    // A 0..0 range shows a busy bar. Auto close and reset are off, so only endRead removes the
    // dialog.
    m_readProgress = new QProgressDialog(QStringLiteral("Leyendo la lista de tarjetahabientes..."),
                                         QStringLiteral("Cancelar"), 0, 0, this);
    m_readProgress->setObjectName(QStringLiteral("prgEnviarEmails"));
    m_readProgress->setWindowTitle(QStringLiteral("Enviar Emails"));
    m_readProgress->setWindowModality(Qt::WindowModal);
    m_readProgress->setMinimumDuration(0);
    m_readProgress->setAutoClose(false);
    m_readProgress->setAutoReset(false);
    connect(m_reader, &CardRecipientReader::progress, m_readProgress, [this](int read) {
        m_readProgress->setLabelText(QStringLiteral("Leyendo la lista de tarjetahabientes: %1...").arg(read));
    });
    connect(m_reader, &CardRecipientReader::finished, this, &frmClientesLista::mailRecipients);
    // The read is ended before the report so the modal progress dialog does not stay over the
    // error.
    connect(m_reader, &CardRecipientReader::failed, this, [this](std::exception_ptr error) {
        endRead();
        runGuarded(m_context.dialogs(), kScreen, QStringLiteral("cmdSendEmails_Click"),
                   [&] { std::rethrow_exception(error); });
    });
    // Cancelling deletes the reader, so its finished signal no longer arrives.
    connect(m_readProgress, &QProgressDialog::canceled, this, &frmClientesLista::endRead);
    m_ui->cmdSendEmails->setEnabled(false);
    m_reader->start();
    m_readProgress->show();
}

// A holder answered a promotion with its unsubscribe subject.
void frmClientesLista::withdrawByReply()
{
    Dialogs& dialogs = m_context.dialogs();
    const auto typed = dialogs.askText(QStringLiteral("Baja por correo"),
                                       QStringLiteral("Asunto del correo del titular (\"Baja\" y la clave):"), false);
    // A cancelled or blank subject does nothing.
    if (!typed || typed->trimmed().isEmpty())
        return;
    const SaveOutcome outcome =
        HolderPrivacyService(m_context.data(), m_context.session().user, m_context.now()).withdrawByReply(*typed);
    if (outcome.status == SaveOutcome::Status::Failed) {
        // The stored error is thrown inside runGuarded to report it the usual way.
        runGuarded(dialogs, kScreen, QStringLiteral("cmdBajaCorreo_Click"), [&] { throw *outcome.error; });
        return;
    }
    dialogs.information(outcome.message);
    // The list is reread so the Promociones column shows the withdrawal.
    showList(m_filter, m_procedure);
}

void frmClientesLista::mailRecipients(const QVariantList& recipients)
{
    endRead();
    // With no recipients, the mass email screen is not opened.
    if (recipients.isEmpty()) {
        m_context.dialogs().information(
            QStringLiteral("Ningún tarjetahabiente de la lista acepta promociones con una dirección de Email "
                           "válida: no se envió nada."));
        return;
    }
    OpenScreen(screenkeys::massEmail(), {{screenkeys::recipientsArg(), recipients}});
}

void frmClientesLista::endRead()
{
    delete m_reader.data();
    // deleteLater is used because endRead can run from the dialog's own canceled signal.
    if (m_readProgress)
        m_readProgress->deleteLater();
    m_readProgress = nullptr;
    m_ui->cmdSendEmails->setEnabled(true);
}

// The list takes no arguments.
QWidget* createCardHolderListScreen(ScreenContext& context, const ScreenArgs&, QWidget* parent)
{
    return new frmClientesLista(context, parent);
}

} // namespace kavuro
