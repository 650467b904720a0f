#include "TillScreen.h"

#include "AmountBox.h"
#include "Database.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "Errors.h"
#include "OperationDialogs.h"
#include "PointExpiryQueries.h"
#include "ReceiptPrinter.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "Sql.h"
#include "TillRepository.h"
#include "ui_TillScreen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStatusBar>

Q_LOGGING_CATEGORY(lcTillScreen, "kavuro.till.screen")

namespace kavuro {

namespace {

const QString kNotApproved = QStringLiteral("La operación no se autorizó. No se guardó nada.");
const QString kNotConfirmed = QStringLiteral("La cantidad no se confirmó. No se guardó nada.");
const QString kNothingStored = QStringLiteral("La operación no se guardó.");
const QString kCardNotRead = QStringLiteral("La tarjeta no se leyó; intente de nuevo.");
const QString kReceiptNotPrinted =
    QStringLiteral("La operación quedó guardada (Recibo Num.: %1), pero el recibo no se pudo imprimir%2. "
                   "Revise la impresora y oprima \"Reimprimir\" para imprimirlo otra vez.");
const QString kLookAgain = QStringLiteral("No se guardó nada: la cantidad no quedó como se escribió (%1) "
                                          "Revise la cantidad y oprima Enter otra vez.");
const QString kUnreachable = QStringLiteral("No se pudo conectar con el servidor de base de datos.");

// The time the keyboard gave a key; none for keys a program made up.
std::optional<qint64> keyboardTime(const QKeyEvent& key)
{
    return key.timestamp() != 0 ? std::optional<qint64>(qint64(key.timestamp())) : std::nullopt;
}

constexpr int kKeypadLimit = 10;
constexpr int kStatusPanels = 11;

} // namespace

TillScreen::TillScreen(ScreenContext& context, TillKind kind, const QString& screenName,
                       const QString& subject, QWidget* parent)
    : ChildScreen(context, parent, Qt::Window), m_ui(std::make_unique<Ui::TillScreen>()), m_kind(kind),
      m_screenName(screenName), m_keyClock(keyboardTime)
{
    setObjectName(screenName);
    setAttribute(Qt::WA_DeleteOnClose);
    setUpForm(subject);
}

void TillScreen::requestedScreenOpened(const QString& key)
{
    // Hidden, not closed: opening the till again shows it as it was.
    if (key == screenkeys::records())
        hide();
}

void TillScreen::setFieldColour(QWidget* field, bool next)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, next ? nextFieldColour() : QColor(Qt::white));
    field->setPalette(palette);
}

void TillScreen::watchAmountBox(QLineEdit* box)
{
    auto* validator = new AmountValidator(box);
    box->setValidator(validator);
    // Only what the cashier types counts: points the screen computes and
    // shows in a locked box may have more decimals.
    connect(box, &QLineEdit::inputRejected, this, [this, box, validator] {
        if (box->hasFocus() && !box->isReadOnly())
            showAmountNote(validator->lastRefusal());
    });
    m_amountBoxes << box;
}

void TillScreen::showAmountNote(const QString& note)
{
    // The note stays until the amount is stored, looked at again or cleared:
    // an amount that lost a keystroke is not stored without a second look.
    if (!note.isEmpty())
        QApplication::beep();
    m_ui->lblAvisoCantidad->setText(note);
}

bool TillScreen::amountLostKeystrokes()
{
    if (m_ui->lblAvisoCantidad->text().isEmpty())
        return false;
    m_context.dialogs().information(kLookAgain.arg(m_ui->lblAvisoCantidad->text()));
    showAmountNote(QString());
    return true;
}

TillScreen::~TillScreen() = default;

void TillScreen::setUpForm(const QString& subject)
{
    m_ui->setupUi(this);
    dropOtherTillsFields();
    m_ui->fraTill->setCaption(subject);
    m_ui->fraRecibo->setWidget(m_ui->fraTicket);
    m_ui->fraTill->setWidget(m_ui->fraRecibo);
    m_ui->lblReciboNum->hide();
    QFont ticketFont = m_ui->txtTicket->font();
    ticketFont.setBold(true);
    ticketFont.setPointSizeF(8.25);
    m_ui->txtTicket->setFont(ticketFont);
    watchAmountBox(m_ui->txtAdd);
    connect(m_ui->txtCodigo, &QLineEdit::textChanged, this, &TillScreen::cardNumberEdited);
    connect(m_ui->cmdReimprimir, &QPushButton::clicked, this, &TillScreen::reprintReceipt);
    connect(m_ui->cmdCerrar, &QPushButton::clicked, this, &QWidget::close);
    QPushButton* records = m_kind == TillKind::Points ? m_ui->cmdRegistros : m_ui->cmdReports;
    connect(records, &QPushButton::clicked, this, [this] { OpenScreen(screenkeys::records()); });
    for (QPushButton* key : m_ui->fraKeypad->findChildren<QPushButton*>()) {
        if (key != m_ui->cmdCe)
            connect(key, &QPushButton::clicked, this, [this, key] { keypadPressed(key->text()); });
    }
    connect(m_ui->cmdCe, &QPushButton::clicked, this, [this] {
        m_ui->txtAdd->clear();
        showAmountNote(QString());
    });
    addStatusBar();
}

void TillScreen::dropOtherTillsFields()
{
    // The form holds the fields of both tills.
    const QList<QWidget*> points{m_ui->capSumaCompras,    m_ui->txtValue,    m_ui->capSaldoPuntosPuntos,
                                 m_ui->capCompraPor,      m_ui->txtCompra,   m_ui->cmHelp1,
                                 m_ui->capConceptoPuntos, m_ui->txtConcepto, m_ui->cmdticketHelp,
                                 m_ui->capCantidad,       m_ui->fraAdd,      m_ui->fraDeduct,
                                 m_ui->cmdRegistros};
    const QList<QWidget*> wallet{m_ui->capSaldoPuntos, m_ui->lblSaldoPuntos,     m_ui->capSaldoMonedero,
                                 m_ui->lblSaldoNew,    m_ui->capCantidadAgregar, m_ui->capConceptoMonedero,
                                 m_ui->txtRecibo,      m_ui->fraCmdadd,          m_ui->fraCmdDeduct,
                                 m_ui->cmdReports};
    qDeleteAll(m_kind == TillKind::Points ? wallet : points);
}

void TillScreen::addStatusBar()
{
    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);
    for (int i = 0; i < kStatusPanels; ++i) {
        auto* panel = new QLabel(m_statusBar);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_statusBar->addWidget(panel, i == 5 ? 1 : 0);
        m_panels << panel;
    }
    m_ui->outerLayout->addWidget(m_statusBar);
}

void TillScreen::keypadPressed(const QString& caption)
{
    // A reader never presses the keypad: what came before was typed by hand.
    m_burst.interrupted();
    // A locked box holds computed points; the keypad never changes them.
    if (m_ui->txtAdd->isReadOnly() || m_ui->txtAdd->text().size() >= kKeypadLimit)
        return;
    const QString typed = m_ui->txtAdd->text() + caption;
    const auto refused = AmountValidator::refusal(typed);
    showAmountNote(refused.value_or(QString()));
    if (!refused)
        m_ui->txtAdd->setText(typed);
}

void TillScreen::open()
{
    runGuarded(m_context.dialogs(), m_screenName, QStringLiteral("Form_Load"), [this] {
        const DataAccess access = m_context.data();
        const CurrentUserInfo& user = m_context.session().user;
        m_rules = CompanyRules::read(access);
        m_lookup = std::make_unique<CardLookup>(access, m_rules, m_kind);
        m_service = std::make_unique<TillService>(access, m_rules, user, QLocale());
        m_service->setClock([this] { return m_context.now(); });
        m_service->setLimits(CashierLimits::of(access, user.UserId));
        m_receipts = std::make_unique<ReceiptBuilder>(access, QLocale());
    });
    if (!m_service) {
        setEnabled(false);
        return;
    }
    m_ui->txtNip->setVisible(m_rules.nipRequired());
    m_ui->lblNip->setVisible(m_rules.nipRequired());
    setFieldColour(m_ui->txtNip, true);
    m_ui->txtEstatus->setText(QStringLiteral("Scan Card"));
    setFieldColour(m_ui->txtCodigo, true);
    selectTillPrinter();
    const CurrentUserInfo& user = m_context.session().user;
    m_ui->lblOperador->setText(user.FirstName);
    m_ui->lblSucursal->setText(user.Branch);
    fillStatusBar();
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    m_ui->txtCodigo->setFocus();
}

void TillScreen::selectTillPrinter()
{
    runGuarded(m_context.dialogs(), m_screenName, QStringLiteral("selectTillPrinter"), [this] {
        const auto till = TillRepository(m_context.data()).findByCode(m_context.session().tillCode);
        if (!till) {
            m_context.dialogs().information(QStringLiteral(" La impresora no se encontro"));
            return;
        }
        // Not installed here: receipts go to the current (default) printer.
        if (QPrinterInfo::availablePrinterNames().contains(till->ImpresoraPos))
            m_printerName = till->ImpresoraPos;
    });
}

void TillScreen::fillStatusBar()
{
    const QDateTime now = m_context.now();
    m_panels[2]->setText(m_context.session().user.LoginName);
    m_panels[5]->setText(QLocale().toString(now, QLocale::ShortFormat));
    m_panels[8]->setText(now.toString(QStringLiteral("dd/MM/yyyy")));
    m_panels[10]->setText(m_context.session().tillCode);
}

bool TillScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Down:
        downPressed();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the number box ends a card read: it looks the card up and
        // never stores an amount on the card shown before.
        if (watched == m_ui->txtCodigo)
            return codigoKey(key);
        if (auto* box = qobject_cast<QLineEdit*>(watched); box && m_amountBoxes.contains(box))
            if (const auto number = m_burst.enter(m_keyClock(*key))) {
                cardReadIntoAmount(*number);
                return true;
            }
        enterPressed();
        return true;
    default:
        break;
    }
    if (watched == m_ui->txtCodigo && !key->text().isEmpty())
        return codigoKey(key);
    if (auto* box = qobject_cast<QLineEdit*>(watched); box && m_amountBoxes.contains(box))
        return amountBoxKey(box, key);
    return QWidget::eventFilter(watched, event);
}

bool TillScreen::amountBoxKey(QLineEdit* box, QKeyEvent* key)
{
    // Every character counts, also those the box refuses: a card number may hold them.
    if (!key->text().isEmpty() && key->text().at(0).isPrint())
        m_burst.typed(key->text(), m_keyClock(*key));
    else
        m_burst.interrupted();
    return QWidget::eventFilter(box, key);
}

void TillScreen::cardReadIntoAmount(const QString& number)
{
    qCInfo(lcTillScreen) << "a card read into the amount box was taken as a card read";
    // The NIP box holds the previous holder's NIP, if any.
    m_ui->txtNip->clear();
    m_ui->txtCodigo->setText(number);
    m_ui->txtCodigo->setFocus();
    if (m_ui->txtNip->isVisible()) {
        clearAmounts();
        codigoKey(nullptr);
        return;
    }
    findCard();
}

bool TillScreen::codigoKey(QKeyEvent* key)
{
    if (m_ui->txtNip->isVisible() && m_ui->txtNip->text().isEmpty()) {
        m_context.dialogs().message(QStringLiteral(" Escriba su numero de Nip y velva a Intentar"),
                                    MessageIcon::None, appTitle(), MessageButtons::Ok);
        m_ui->txtCodigo->clear();
        m_ui->txtCodigo->setFocus();
        return true;
    }
    if (key && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        findCard();
        return true;
    }
    return false;
}

void TillScreen::findCard()
{
    if (!m_lookup)
        return;
    // A card is only ever shown from a lookup that read it, and nothing
    // typed for the customer before stays for this one.
    forgetCard();
    clearAmounts();
    showAmountNote(QString());
    const std::optional<LookupResult> result = lookUp();
    if (!result)
        return;
    if (!result->shown()) {
        result->message.show(m_context.dialogs());
        if (result->outcome == LookupResult::Outcome::NotFound) {
            m_ui->txtCodigo->clear();
            m_ui->txtCodigo->setFocus();
        }
        return;
    }
    showCard(*result->card);
}

std::optional<LookupResult> TillScreen::lookUp()
{
    try {
        const QDate today = m_context.now().date();
        LookupResult result = m_lookup->findCard(m_ui->txtCodigo->text(), m_ui->txtNip->text(), today);
        // Before the card is shown: the cashier sees the points net of those that lapsed.
        if (result.shown())
            m_service->expireLapsedPoints(*result.card, today);
        return result;
    } catch (const AppError& e) {
        showDatabaseTrouble(e, kCardNotRead);
        return std::nullopt;
    }
}

void TillScreen::showDatabaseTrouble(const AppError& error, const QString& consequence)
{
    // The driver's own words go to the log; the cashier reads what happened.
    qCWarning(lcTillScreen) << "database failure at the till:" << error.number() << error.description();
    const bool unreachable = error.number() == kServerUnreachableError || error.number() == kSessionLostError;
    m_context.dialogs().warning((unreachable ? kUnreachable : error.explanation()) + u' ' + consequence);
}

void TillScreen::showCard(const CardInfo& card)
{
    m_card = card;
    m_ui->lblCardName->setText(card.holderName());
    m_ui->txtVigencia->setText(card.ExpDate.isValid() ? QLocale().toString(card.ExpDate, QLocale::ShortFormat)
                                                      : QString());
    m_ui->txtLast->setText(
        card.LastVisited.isValid() ? card.LastVisited.toString(QStringLiteral("dd/MM/yyyy")) : QString());
    m_ui->txtEstatus->setText(QStringLiteral("Activa"));
    setFieldColour(m_ui->txtCodigo, false);
    showNextExpiry(card.CardSerial);
    afterCardShown();
}

void TillScreen::showNextExpiry(const QString& cardSerial)
{
    // A card whose points cannot be dated now is still served: the line stays empty.
    try {
        const auto next = PointExpiryQueries(m_context.data()).nextExpiry(cardSerial, m_context.now().date());
        m_ui->lblVencen->setText(next ? next->text() : QString());
    } catch (const AppError& e) {
        qCWarning(lcTillScreen) << "next expiry not read:" << e.number() << e.description();
        m_ui->lblVencen->clear();
    }
}

void TillScreen::forgetCard()
{
    m_card.reset();
    m_operation = OperationId::make();
    m_ui->lblCardName->clear();
    m_ui->txtLast->clear();
    m_ui->txtVigencia->clear();
    m_ui->lblVencen->clear();
    m_ui->txtEstatus->setText(QStringLiteral("Scan Card"));
    clearBalances();
}

void TillScreen::cardNumberEdited(const QString& text)
{
    // Another number in the box: the card shown is no longer the one in front of the cashier.
    if (m_card && CardLookup::cleanCardNumber(text) != m_card->CardSerial)
        forgetCard();
}

void TillScreen::clearScreen()
{
    forgetCard();
    m_ui->txtCodigo->clear();
    m_ui->txtAdd->clear();
    m_ui->txtNip->clear();
    m_ui->txtLast->clear();
    m_ui->txtEstatus->setText(QStringLiteral("Scan Card"));
    setFieldColour(m_ui->txtNip, true);
    setFieldColour(m_ui->txtCodigo, true);
    setFieldColour(m_ui->txtAdd, false);
    clearOwnFields();
    showAmountNote(QString());
    m_ui->txtCodigo->setFocus();
}

std::optional<TillResult> TillScreen::runOperation(const Operation& operation)
{
    if (amountLostKeystrokes())
        return std::nullopt;
    OperationGrant grant{m_operation, false};
    try {
        TillResult result = operation(grant, std::nullopt);
        if (result.needsConfirmation) {
            // A large amount is the cashier's to confirm before anything else.
            if (!m_context.dialogs().askYesNo(result.message.text, MessageIcon::Question, appTitle())) {
                m_context.dialogs().information(kNotConfirmed);
                m_ui->txtAdd->setFocus();
                return std::nullopt;
            }
            grant.confirmed = true;
            result = operation(grant, std::nullopt);
        }
        if (result.needsApproval) {
            // Above this cashier's limit: an Admin or Manager logs in on the spot.
            const auto approver = askApprover(m_context, result.message.text, this);
            if (!approver) {
                m_context.dialogs().information(kNotApproved);
                return std::nullopt;
            }
            result = operation(grant, approver);
        }
        // Sent once: any later try of it looks for it first.
        m_operation.sentBefore = true;
        if (result.isUnknown()) {
            result.message.show(m_context.dialogs());
            return std::nullopt;
        }
        return result;
    } catch (const AppError& e) {
        // Rolled back: nothing of the operation is stored and the fields stay.
        m_operation.sentBefore = true;
        showDatabaseTrouble(e, kNothingStored);
    }
    return std::nullopt;
}

void TillScreen::applyRefusal(const TillResult& result, QWidget* receiptBox)
{
    // Refused on what the card holds now: show that, not what was read before.
    if (result.current && m_card) {
        m_card->SumAmount = result.current->SumAmount;
        m_card->LoyaltyPoint = result.current->LoyaltyPoint;
        m_card->AvailableAmount = result.current->AvailableAmount;
        showBalances();
    }
    result.message.show(m_context.dialogs());
    if (result.emptyAmount)
        m_ui->txtAdd->clear();
    if (result.focus == TillField::Amount)
        m_ui->txtAdd->setFocus();
    else if (result.focus == TillField::Receipt && receiptBox)
        receiptBox->setFocus();
}

void TillScreen::finishStored(const TillResult& result, ReceiptRequest request)
{
    m_ui->lblReciboNum->setText(QString::number(result.stored.TransID));
    request.TransID = result.stored.TransID;
    bool printed = true;
    runGuarded(m_context.dialogs(), m_screenName, QStringLiteral("printTicket"), [&] {
        const QString receipt = m_receipts->build(request);
        m_ui->txtTicket->setPlainText(receipt);
        m_ui->txtTicket->selectAll();
        m_ui->txtTicket->setAlignment(Qt::AlignHCenter);
        m_ui->txtTicket->moveCursor(QTextCursor::Start);
        m_lastReceiptId = result.stored.TransID;
        m_lastReceipt = receipt;
        m_ui->cmdReimprimir->setEnabled(true);
        if (m_rules.PrintTicket)
            printed = printReceipt(receipt, result.stored.TransID);
    });
    clearScreen();
    // Stored, but with something the cashier must know (the disk did not
    // confirm it, or the answer was lost and it was found stored).
    if (!result.message.text.isEmpty())
        result.message.show(m_context.dialogs());
    // The operation is stored whatever the printer does; the cashier learns
    // that the receipt is missing and can print it again.
    if (!printed)
        m_context.dialogs().warning(
            kReceiptNotPrinted.arg(result.stored.TransID)
                .arg(m_printerName.isEmpty() ? QString() : QStringLiteral(" en ") + m_printerName));
}

bool TillScreen::printReceipt(const QString& receipt, qint64 transId)
{
    if (ReceiptPrinter::print(receipt, m_printerName))
        return true;
    qCWarning(lcTillScreen) << "receipt" << transId << "could not be printed on" << m_printerName;
    return false;
}

void TillScreen::reprintReceipt()
{
    if (m_lastReceipt.isEmpty())
        return;
    if (!printReceipt(m_lastReceipt, m_lastReceiptId))
        m_context.dialogs().warning(
            kReceiptNotPrinted.arg(m_lastReceiptId)
                .arg(m_printerName.isEmpty() ? QString() : QStringLiteral(" en ") + m_printerName));
}

void TillScreen::closeEvent(QCloseEvent* event)
{
    m_ui->txtEstatus->clear();
    QWidget::closeEvent(event);
}

} // namespace kavuro
