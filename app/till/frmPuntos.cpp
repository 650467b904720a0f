/*
 * The points till on the form shared with the wallet till: it awards points on a purchase and
 * redeems them. The constructor relabels and wires the shared widgets, then opens the till through
 * the base class and warns when the point percentage is zero. Each edit of the purchase box asks
 * the service to classify the text, and that result decides whether the points box is typed by
 * hand or filled in. Award and redemption both go through store(), which reads the boxes into a
 * PointsInput inside runOperation. It then shows a refusal, or finishes with a receipt of the
 * previous and new point balances.
 */
#include "frmPuntos.h"

#include "Dialogs.h"
#include "ErrorReports.h"
#include "ScreenContext.h"
#include "frmAyuda1.h"
#include "frmAyuda3.h"
#include "ui_TillScreen.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>

namespace kavuro {

frmPuntos::frmPuntos(ScreenContext& context, QWidget* parent)
    : TillScreen(context, TillKind::Points, QStringLiteral("frmPuntos"), QStringLiteral("Puntos de Lealtad "),
                 parent)
{
    setWindowTitle(QStringLiteral("Puntos de Lealtad"));
    connectFields();
    open();
    // Both checks run after open(), which may leave m_service null; with a zero percentage a
    // purchase yields no points, so the user is sent to the general settings.
    if (m_service && m_rules.PointAddPer.isZero())
        m_context.dialogs().information(QStringLiteral(
            " Modifique el porcentaje de puntos en la configuración general y vuelva a intentar."));
}

void frmPuntos::connectFields()
{
    // One form serves both tills; this one's receipt box is a several-line text.
    m_ui->txtConcepto->setObjectName(QStringLiteral("txtRecibo"));
    m_ui->capVigencia->setText(QStringLiteral("Expedida:"));
    m_ui->cmdCerrar->setText(QStringLiteral("Salir (ESC)"));
    const QIcon help = style()->standardIcon(QStyle::SP_MessageBoxQuestion);
    m_ui->cmHelp1->setIcon(help);
    m_ui->cmdticketHelp->setIcon(help);
    watchAmountBox(m_ui->txtCompra);
    connect(m_ui->txtCompra, &QLineEdit::textChanged, this, &frmPuntos::txtCompra_Change);
    connect(m_ui->add, &QPushButton::clicked, this, &frmPuntos::award);
    connect(m_ui->deduct, &QPushButton::clicked, this, &frmPuntos::redemption);
    // Each click creates a new help panel with this screen as its parent.
    connect(m_ui->cmHelp1, &QPushButton::clicked, this, [this] { (new frmAyuda1(this))->show(); });
    connect(m_ui->cmdticketHelp, &QPushButton::clicked, this, [this] { (new frmAyuda3(this))->show(); });
}

void frmPuntos::setPurchaseText(const QString& text)
{
    m_ui->txtCompra->setText(text);
}

void frmPuntos::focusReceipt(bool markNext)
{
    if (markNext)
        setFieldColour(m_ui->txtConcepto, true);
    activateWindow();
    m_ui->txtConcepto->setFocus();
}

void frmPuntos::txtCompra_Change()
{
    // Labelled with this handler's name for the guarded report under this screen's name.
    runGuarded(m_context.dialogs(), m_screenName, QStringLiteral("txtCompra_Change"), [this] {
        if (!m_service)
            return;
        const PurchaseChange change = m_service->purchaseChanged(m_ui->txtCompra->text());
        switch (change.kind) {
        case PurchaseChange::Kind::NotANumber:
            // Clearing the box fires this handler again, this time with empty text.
            m_ui->txtCompra->clear();
            m_ui->txtAdd->setText(QStringLiteral("0"));
            m_ui->txtCompra->setFocus();
            break;
        case PurchaseChange::Kind::Zero:
            // A zero purchase leaves the points to be typed by hand.
            m_ui->txtAdd->setReadOnly(false);
            break;
        case PurchaseChange::Kind::Positive:
            // A positive purchase fixes the points to the service's figure, so they cannot be
            // edited.
            m_ui->txtAdd->setReadOnly(true);
            m_ui->txtAdd->setText(change.points);
            break;
        case PurchaseChange::Kind::Negative:
            // A negative purchase leaves both boxes as they are.
            break;
        }
    });
}

void frmPuntos::showBalances()
{
    m_ui->txtValue->setText(m_card->SumAmount.format(QLocale()));
    m_ui->lblNewA->setText(m_card->LoyaltyPoint.format(QLocale()));
}

void frmPuntos::clearBalances()
{
    m_ui->txtValue->clear();
    m_ui->lblNewA->clear();
}

void frmPuntos::afterCardShown()
{
    showBalances();
    // The NIP loses its mark and the purchase is marked as the next field.
    setFieldColour(m_ui->txtNip, false);
    setFieldColour(m_ui->txtCompra, true);
    m_ui->txtCompra->setFocus();
}

void frmPuntos::clearOwnFields()
{
    m_ui->txtConcepto->clear();
    m_ui->lblNewA->clear();
    m_ui->txtCompra->clear();
    m_ui->txtValue->clear();
    m_ui->txtVigencia->clear();
    setFieldColour(m_ui->txtCompra, false);
    setFieldColour(m_ui->txtConcepto, false);
}

void frmPuntos::clearAmounts()
{
    // Quietly: an empty purchase box is no refusal to act on.
    const QSignalBlocker quiet(m_ui->txtCompra);
    m_ui->txtCompra->clear();
    m_ui->txtAdd->clear();
    // The points become editable again after a positive purchase locked them.
    m_ui->txtAdd->setReadOnly(false);
}

void frmPuntos::enterPressed()
{
    // Without a service a default PurchaseChange stands in, and the kind it holds decides the zero
    // check.
    const PurchaseChange purchase =
        m_service ? m_service->purchaseChanged(m_ui->txtCompra->text()) : PurchaseChange{};
    // Enter only awards when both boxes hold text and the purchase is not zero; hand-typed points
    // for a zero purchase need the award button.
    if (!m_ui->txtAdd->text().isEmpty() && !m_ui->txtCompra->text().isEmpty() &&
        purchase.kind != PurchaseChange::Kind::Zero)
        award();
}

void frmPuntos::downPressed()
{
    redemption();
}

PointsInput frmPuntos::input(const OperationGrant& grant) const
{
    // The receipt comes from txtConcepto's plain text, since that box holds several lines.
    return {m_card,
            m_ui->txtCompra->text(),
            m_ui->txtAdd->text(),
            m_ui->txtNip->text(),
            m_ui->txtConcepto->toPlainText(),
            grant.operation,
            grant.confirmed};
}

void frmPuntos::award()
{
    // Without a service both buttons do nothing.
    if (m_service)
        store([this](const PointsInput& in, const std::optional<Approver>& approver) {
            return m_service->award(in, approver);
        });
}

void frmPuntos::redemption()
{
    if (m_service)
        store([this](const PointsInput& in, const std::optional<Approver>& approver) {
            return m_service->redeem(in, approver);
        });
}

void frmPuntos::store(
    const std::function<TillResult(const PointsInput&, const std::optional<Approver>&)>& operation)
{
    // The trimmed text is written back, so the box shows exactly what gets sent.
    m_ui->txtAdd->setText(m_ui->txtAdd->text().trimmed());
    // The input is built inside the callback so it carries the grant that runOperation passes in.
    const auto result = runOperation([&](const OperationGrant& grant, const std::optional<Approver>& approver) {
        return operation(input(grant), approver);
    });
    // No result, or a Nothing status, leaves the screen as it is.
    if (!result || result->status == TillResult::Status::Nothing)
        return;
    if (result->isRefused()) {
        applyRefusal(*result, m_ui->txtConcepto);
        if (result->zeroPurchase)
            m_ui->txtCompra->setText(QStringLiteral("0"));
        return;
    }
    // The balances this operation left on the card; the previous one is that less the points.
    const Money after = result->stored.after.LoyaltyPoint;
    ReceiptRequest request;
    // Example: a card left at 150 by an operation that stored 20 points shows 130 as the previous
    // balance.
    request.previousBalance = (after - result->stored.Point).format(QLocale());
    // The new balance is passed as Money rather than text, unlike the previous balance.
    request.newBalance = after;
    finishStored(*result, request);
}

} // namespace kavuro
