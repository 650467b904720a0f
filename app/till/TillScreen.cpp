#include "TillScreen.h"

#include "AmountBox.h"
#include "Database.h"
#include "DecoratedFrame.h"
#include "Dialogs.h"
#include "ErrorReports.h"
#include "Errors.h"
#include "OperationDialogs.h"
#include "ReceiptPrinter.h"
#include "ScreenContext.h"
#include "ScreenKeys.h"
#include "Sql.h"
#include "TillRepository.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStatusBar>
#include <QTextEdit>
#include <QVBoxLayout>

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

QLineEdit* lineEdit(const QString& name, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

} // namespace

TillScreen::TillScreen(ScreenContext& context, TillKind kind, const QString& screenName,
                       const QString& subject, QWidget* parent)
    : ChildScreen(context, parent, Qt::Window), m_kind(kind), m_screenName(screenName),
      m_keyClock(keyboardTime)
{
    setObjectName(screenName);
    setAttribute(Qt::WA_DeleteOnClose);
    buildCommon(subject);
}

QLabel* TillScreen::caption(const QString& text, QWidget* parent)
{
    return new QLabel(text, parent);
}

QWidget* TillScreen::withLegend(QPushButton* button, const QString& legend, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(button);
    auto* label = new QLabel(legend, box);
    label->setAlignment(Qt::AlignHCenter);
    column->addWidget(label);
    return box;
}

void TillScreen::addOperationButtons(QPushButton* credit, QPushButton* debit, QPushButton* records)
{
    m_buttons->addWidget(withLegend(credit, QStringLiteral("(ENTER)"), this));
    m_buttons->addWidget(withLegend(debit, QStringLiteral("(Down Arrow)"), this));
    m_buttons->addWidget(records);
    m_buttons->addWidget(m_cmdCerrar);
    connect(records, &QPushButton::clicked, this, [this] { OpenScreen(screenkeys::records()); });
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
    m_lblAvisoCantidad->setText(note);
}

bool TillScreen::amountLostKeystrokes()
{
    if (m_lblAvisoCantidad->text().isEmpty())
        return false;
    m_context.dialogs().information(kLookAgain.arg(m_lblAvisoCantidad->text()));
    showAmountNote(QString());
    return true;
}

void TillScreen::buildCommon(const QString& subject)
{
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    outer->addLayout(top, 1);

    auto* left = new QVBoxLayout;
    top->addLayout(left, 3);
    auto* header = new QHBoxLayout;
    m_lblOperador = new QLabel(this);
    m_lblOperador->setObjectName(QStringLiteral("lblOperador"));
    m_lblSucursal = new QLabel(this);
    m_lblSucursal->setObjectName(QStringLiteral("lblSucursal"));
    for (QLabel* red : {m_lblOperador, m_lblSucursal})
        red->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    header->addWidget(caption(QStringLiteral("Operador:"), this));
    header->addWidget(m_lblOperador, 1);
    header->addWidget(caption(QStringLiteral("Sucursal:"), this));
    header->addWidget(m_lblSucursal, 1);
    left->addLayout(header);

    m_form = new QGridLayout;
    left->addLayout(m_form);
    m_txtEstatus = lineEdit(QStringLiteral("txtEstatus"), this);
    m_txtEstatus->setReadOnly(true);
    m_txtCodigo = lineEdit(QStringLiteral("txtCodigo"), this);
    connect(m_txtCodigo, &QLineEdit::textChanged, this, &TillScreen::cardNumberEdited);
    m_txtLast = lineEdit(QStringLiteral("txtLast"), this);
    m_txtLast->setReadOnly(true);
    m_txtVigencia = lineEdit(QStringLiteral("txtVigencia"), this);
    m_txtVigencia->setReadOnly(true);
    m_txtNip = lineEdit(QStringLiteral("txtNip"), this);
    m_txtNip->setEchoMode(QLineEdit::Password);
    m_lblNip = caption(QStringLiteral("Nip"), this);
    m_lblCardName = new QLabel(this);
    m_lblCardName->setObjectName(QStringLiteral("lblCardName"));
    m_lblCardName->setStyleSheet(QStringLiteral("font-weight: bold"));
    m_txtAdd = lineEdit(QStringLiteral("txtAdd"), this);
    m_txtAdd->setStyleSheet(QStringLiteral("color: red; font-weight: bold; font-size: 12pt"));
    m_lblAvisoCantidad = new QLabel(this);
    m_lblAvisoCantidad->setObjectName(QStringLiteral("lblAvisoCantidad"));
    m_lblAvisoCantidad->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    m_lblAvisoCantidad->setWordWrap(true);
    watchAmountBox(m_txtAdd);
    m_lblReciboNum = new QLabel(this);
    m_lblReciboNum->setObjectName(QStringLiteral("lblReciboNum"));
    m_lblReciboNum->hide();

    m_form->addWidget(caption(QStringLiteral("Estatus"), this), 0, 0);
    m_form->addWidget(m_txtEstatus, 0, 1);
    m_form->addWidget(m_lblNip, 0, 2);
    m_form->addWidget(m_txtNip, 0, 3);
    m_form->addWidget(caption(QStringLiteral("Num.Tarjeta"), this), 1, 0);
    m_form->addWidget(m_txtCodigo, 1, 1, 1, 3);
    m_form->addWidget(caption(QStringLiteral("Nombre"), this), 2, 0);
    m_form->addWidget(m_lblCardName, 2, 1, 1, 3);
    m_form->addWidget(caption(QStringLiteral("Ultima Visita"), this), 3, 0);
    m_form->addWidget(m_txtLast, 3, 1);
    m_form->addWidget(
        caption(m_kind == TillKind::Points ? QStringLiteral("Expedida:") : QStringLiteral("Vence:"), this), 3,
        2);
    m_form->addWidget(m_txtVigencia, 3, 3);

    m_buttons = new QHBoxLayout;
    left->addWidget(m_lblAvisoCantidad);
    left->addLayout(m_buttons);
    left->addWidget(buildKeypad());
    left->addStretch(1);

    auto* outerFrame = new DecoratedFrame(subject, this);
    auto* receiptFrame = new DecoratedFrame(QStringLiteral("Recibo"), outerFrame);
    m_txtTicket = new QTextEdit(receiptFrame);
    m_txtTicket->setObjectName(QStringLiteral("txtTicket"));
    m_txtTicket->setReadOnly(true);
    // Wide enough for the 63-hyphen lines of the wallet receipt.
    m_txtTicket->setMinimumWidth(430);
    m_txtTicket->setMinimumHeight(390);
    QFont ticketFont = m_txtTicket->font();
    ticketFont.setBold(true);
    ticketFont.setPointSizeF(8.25);
    m_txtTicket->setFont(ticketFont);
    auto* receiptBox = new QWidget(receiptFrame);
    auto* receiptColumn = new QVBoxLayout(receiptBox);
    receiptColumn->setContentsMargins(0, 0, 0, 0);
    receiptColumn->addWidget(m_txtTicket, 1);
    m_cmdReimprimir = new QPushButton(QStringLiteral("Reimprimir"), receiptBox);
    m_cmdReimprimir->setObjectName(QStringLiteral("cmdReimprimir"));
    m_cmdReimprimir->setFocusPolicy(Qt::NoFocus);
    m_cmdReimprimir->setEnabled(false);
    connect(m_cmdReimprimir, &QPushButton::clicked, this, &TillScreen::reprintReceipt);
    receiptColumn->addWidget(m_cmdReimprimir, 0, Qt::AlignHCenter);
    receiptFrame->setWidget(receiptBox);
    outerFrame->setWidget(receiptFrame);
    outerFrame->setMinimumWidth(m_txtTicket->minimumWidth() + 50);
    top->addWidget(outerFrame, 2);

    m_cmdCerrar = new QPushButton(this);
    m_cmdCerrar->setObjectName(QStringLiteral("cmdCerrar"));
    connect(m_cmdCerrar, &QPushButton::clicked, this, &QWidget::close);

    m_statusBar = new QStatusBar(this);
    m_statusBar->setSizeGripEnabled(false);
    for (int i = 0; i < kStatusPanels; ++i) {
        auto* panel = new QLabel(m_statusBar);
        panel->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        m_statusBar->addWidget(panel, i == 5 ? 1 : 0);
        m_panels << panel;
    }
    outer->addWidget(m_statusBar);
    setMinimumWidth(1000);
}

QWidget* TillScreen::buildKeypad()
{
    auto* keypad = new QWidget(this);
    auto* grid = new QGridLayout(keypad);
    const QStringList captions{"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "."};
    for (int index = 0; index < captions.size(); ++index) {
        auto* button = new QPushButton(captions[index], keypad);
        button->setObjectName(QStringLiteral("cmdDigits_%1").arg(index));
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QPushButton::clicked, this, [this, text = captions[index]] { keypadPressed(text); });
        grid->addWidget(button, index / 3, index % 3);
        m_cmdDigits << button;
    }
    m_cmdCe = new QPushButton(QStringLiteral("CE"), keypad);
    m_cmdCe->setObjectName(QStringLiteral("cmdCe"));
    m_cmdCe->setFocusPolicy(Qt::NoFocus);
    connect(m_cmdCe, &QPushButton::clicked, this, [this] {
        m_txtAdd->clear();
        showAmountNote(QString());
    });
    grid->addWidget(m_cmdCe, 3, 2);
    return keypad;
}

void TillScreen::keypadPressed(const QString& caption)
{
    // A reader never presses the keypad: what came before was typed by hand.
    m_burst.interrupted();
    // A locked box holds computed points; the keypad never changes them.
    if (m_txtAdd->isReadOnly() || m_txtAdd->text().size() >= kKeypadLimit)
        return;
    const QString typed = m_txtAdd->text() + caption;
    const auto refused = AmountValidator::refusal(typed);
    showAmountNote(refused.value_or(QString()));
    if (!refused)
        m_txtAdd->setText(typed);
}

void TillScreen::open()
{
    runGuarded(m_context.dialogs(), m_screenName, QStringLiteral("Form_Load"), [this] {
        const DataAccess data = m_context.data();
        const CurrentUserInfo& user = m_context.session().user;
        m_rules = CompanyRules::read(data);
        m_lookup = std::make_unique<CardLookup>(data, m_rules, m_kind);
        m_service = std::make_unique<TillService>(data, m_rules, user, QLocale());
        m_service->setLimits(CashierLimits::of(data, user.UserId));
        m_receipts = std::make_unique<ReceiptBuilder>(data, QLocale());
    });
    if (!m_service) {
        setEnabled(false);
        return;
    }
    m_txtNip->setVisible(m_rules.nipRequired());
    m_lblNip->setVisible(m_rules.nipRequired());
    setFieldColour(m_txtNip, true);
    m_txtEstatus->setText(QStringLiteral("Scan Card"));
    setFieldColour(m_txtCodigo, true);
    selectTillPrinter();
    const CurrentUserInfo& user = m_context.session().user;
    m_lblOperador->setText(user.FirstName);
    m_lblSucursal->setText(user.Branch);
    fillStatusBar();
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    m_txtCodigo->setFocus();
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
        if (watched == m_txtCodigo)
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
    if (watched == m_txtCodigo && !key->text().isEmpty())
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
    m_txtNip->clear();
    m_txtCodigo->setText(number);
    m_txtCodigo->setFocus();
    if (m_txtNip->isVisible()) {
        clearAmounts();
        codigoKey(nullptr);
        return;
    }
    findCard();
}

bool TillScreen::codigoKey(QKeyEvent* key)
{
    if (m_txtNip->isVisible() && m_txtNip->text().isEmpty()) {
        m_context.dialogs().message(QStringLiteral(" Escriba su numero de Nip y velva a Intentar"),
                                    MessageIcon::None, appTitle(), MessageButtons::Ok);
        m_txtCodigo->clear();
        m_txtCodigo->setFocus();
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
            m_txtCodigo->clear();
            m_txtCodigo->setFocus();
        }
        return;
    }
    showCard(*result->card);
}

std::optional<LookupResult> TillScreen::lookUp()
{
    try {
        return m_lookup->findCard(m_txtCodigo->text(), m_txtNip->text());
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
    m_lblCardName->setText(card.holderName());
    m_txtVigencia->setText(card.ExpDate.isValid() ? QLocale().toString(card.ExpDate, QLocale::ShortFormat)
                                                  : QString());
    m_txtLast->setText(card.LastVisited.isValid() ? card.LastVisited.toString(QStringLiteral("dd/MM/yyyy"))
                                                  : QString());
    m_txtEstatus->setText(QStringLiteral("Activa"));
    setFieldColour(m_txtCodigo, false);
    afterCardShown();
}

void TillScreen::forgetCard()
{
    m_card.reset();
    m_operation = OperationId::make();
    m_lblCardName->clear();
    m_txtLast->clear();
    m_txtVigencia->clear();
    m_txtEstatus->setText(QStringLiteral("Scan Card"));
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
    m_txtCodigo->clear();
    m_txtAdd->clear();
    m_txtNip->clear();
    m_txtLast->clear();
    m_txtEstatus->setText(QStringLiteral("Scan Card"));
    setFieldColour(m_txtNip, true);
    setFieldColour(m_txtCodigo, true);
    setFieldColour(m_txtAdd, false);
    clearOwnFields();
    showAmountNote(QString());
    m_txtCodigo->setFocus();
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
                m_txtAdd->setFocus();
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
        m_txtAdd->clear();
    if (result.focus == TillField::Amount)
        m_txtAdd->setFocus();
    else if (result.focus == TillField::Receipt && receiptBox)
        receiptBox->setFocus();
}

void TillScreen::finishStored(const TillResult& result, ReceiptRequest request)
{
    m_lblReciboNum->setText(QString::number(result.stored.TransID));
    request.TransID = result.stored.TransID;
    bool printed = true;
    runGuarded(m_context.dialogs(), m_screenName, QStringLiteral("printTicket"), [&] {
        const QString receipt = m_receipts->build(request);
        m_txtTicket->setPlainText(receipt);
        m_txtTicket->selectAll();
        m_txtTicket->setAlignment(Qt::AlignHCenter);
        m_txtTicket->moveCursor(QTextCursor::Start);
        m_lastReceiptId = result.stored.TransID;
        m_lastReceipt = receipt;
        m_cmdReimprimir->setEnabled(true);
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
    m_txtEstatus->clear();
    QWidget::closeEvent(event);
}

} // namespace kavuro
