#include "frmPuntos.h"

#include "Dialogs.h"
#include "ErrorReports.h"
#include "ScreenContext.h"
#include "frmAyuda1.h"
#include "frmAyuda3.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace kavuro {

frmPuntos::frmPuntos(ScreenContext& context, QWidget* parent)
    : TillScreen(context, TillKind::Points, QStringLiteral("frmPuntos"), QStringLiteral("Puntos de Lealtad "),
                 parent)
{
    setWindowTitle(QStringLiteral("Puntos de Lealtad"));
    buildFields();
    open();
    if (m_service && m_rules.PointAddPer.isZero())
        m_context.dialogs().information(QStringLiteral(
            " Modifique el porcentaje de puntos en la configuración general y vuelva a intentar."));
}

void frmPuntos::buildFields()
{
    QFont big = font();
    big.setBold(true);
    big.setPointSize(12);
    m_txtCompra = new QLineEdit(this);
    m_txtCompra->setObjectName(QStringLiteral("txtCompra"));
    m_txtCompra->setFont(big);
    watchAmountBox(m_txtCompra);
    m_txtRecibo = new QPlainTextEdit(this);
    m_txtRecibo->setObjectName(QStringLiteral("txtRecibo"));
    m_txtRecibo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_txtRecibo->setTabChangesFocus(true);
    m_txtRecibo->setMaximumHeight(60);
    m_txtValue = new QLineEdit(this);
    m_txtValue->setObjectName(QStringLiteral("txtValue"));
    m_txtValue->setReadOnly(true);
    m_lblNewA = new QLabel(this);
    m_lblNewA->setObjectName(QStringLiteral("lblNewA"));
    auto* cmHelp1 = new QPushButton(style()->standardIcon(QStyle::SP_MessageBoxQuestion), QString(), this);
    cmHelp1->setObjectName(QStringLiteral("cmHelp1"));
    auto* cmdticketHelp =
        new QPushButton(style()->standardIcon(QStyle::SP_MessageBoxQuestion), QString(), this);
    cmdticketHelp->setObjectName(QStringLiteral("cmdticketHelp"));

    QGridLayout* grid = form();
    grid->addWidget(caption(QStringLiteral("Suma de Compras"), this), 4, 0);
    grid->addWidget(m_txtValue, 4, 1);
    grid->addWidget(caption(QStringLiteral("Saldo Puntos"), this), 4, 2);
    grid->addWidget(m_lblNewA, 4, 3);
    grid->addWidget(caption(QStringLiteral("Compra Por:"), this), 5, 0);
    grid->addWidget(m_txtCompra, 5, 1, 1, 2);
    grid->addWidget(cmHelp1, 5, 3, Qt::AlignLeft);
    grid->addWidget(caption(QStringLiteral("Concepto o No. De Recibo"), this), 6, 0);
    grid->addWidget(m_txtRecibo, 6, 1, 1, 2);
    grid->addWidget(cmdticketHelp, 6, 3, Qt::AlignLeft);
    grid->addWidget(caption(QStringLiteral("Cantidad "), this), 7, 0);
    grid->addWidget(m_txtAdd, 7, 1, 1, 2);

    m_add = new QPushButton(QStringLiteral("+"), this);
    m_add->setObjectName(QStringLiteral("add"));
    m_deduct = new QPushButton(QStringLiteral("-"), this);
    m_deduct->setObjectName(QStringLiteral("deduct"));
    auto* cmdRegistros = new QPushButton(QStringLiteral("Registros (F2)"), this);
    cmdRegistros->setObjectName(QStringLiteral("cmdRegistros"));
    m_cmdCerrar->setText(QStringLiteral("Salir (ESC)"));
    addOperationButtons(m_add, m_deduct, cmdRegistros);

    connect(m_txtCompra, &QLineEdit::textChanged, this, &frmPuntos::txtCompra_Change);
    connect(m_add, &QPushButton::clicked, this, &frmPuntos::award);
    connect(m_deduct, &QPushButton::clicked, this, &frmPuntos::redemption);
    connect(cmHelp1, &QPushButton::clicked, this, [this] { (new frmAyuda1(this))->show(); });
    connect(cmdticketHelp, &QPushButton::clicked, this, [this] { (new frmAyuda3(this))->show(); });
}

void frmPuntos::setPurchaseText(const QString& text)
{
    m_txtCompra->setText(text);
}

void frmPuntos::focusReceipt(bool markNext)
{
    if (markNext)
        setFieldColour(m_txtRecibo, true);
    activateWindow();
    m_txtRecibo->setFocus();
}

void frmPuntos::txtCompra_Change()
{
    runGuarded(m_context.dialogs(), m_screenName, QStringLiteral("txtCompra_Change"), [this] {
        if (!m_service)
            return;
        const PurchaseChange change = m_service->purchaseChanged(m_txtCompra->text());
        switch (change.kind) {
        case PurchaseChange::Kind::NotANumber:
            m_txtCompra->clear();
            m_txtAdd->setText(QStringLiteral("0"));
            m_txtCompra->setFocus();
            break;
        case PurchaseChange::Kind::Zero:
            m_txtAdd->setReadOnly(false);
            break;
        case PurchaseChange::Kind::Positive:
            m_txtAdd->setReadOnly(true);
            m_txtAdd->setText(change.points);
            break;
        case PurchaseChange::Kind::Negative:
            break;
        }
    });
}

void frmPuntos::showBalances()
{
    m_txtValue->setText(m_card->SumAmount.format(QLocale()));
    m_lblNewA->setText(m_card->LoyaltyPoint.format(QLocale()));
}

void frmPuntos::clearBalances()
{
    m_txtValue->clear();
    m_lblNewA->clear();
}

void frmPuntos::afterCardShown()
{
    showBalances();
    setFieldColour(m_txtNip, false);
    setFieldColour(m_txtCompra, true);
    m_txtCompra->setFocus();
}

void frmPuntos::clearOwnFields()
{
    m_txtRecibo->clear();
    m_lblNewA->clear();
    m_txtCompra->clear();
    m_txtValue->clear();
    m_txtVigencia->clear();
    setFieldColour(m_txtCompra, false);
    setFieldColour(m_txtRecibo, false);
}

void frmPuntos::clearAmounts()
{
    // Quietly: an empty purchase box is no refusal to act on.
    const QSignalBlocker quiet(m_txtCompra);
    m_txtCompra->clear();
    m_txtAdd->clear();
    m_txtAdd->setReadOnly(false);
}

void frmPuntos::enterPressed()
{
    const PurchaseChange purchase =
        m_service ? m_service->purchaseChanged(m_txtCompra->text()) : PurchaseChange{};
    if (!m_txtAdd->text().isEmpty() && !m_txtCompra->text().isEmpty() &&
        purchase.kind != PurchaseChange::Kind::Zero)
        award();
}

void frmPuntos::downPressed()
{
    redemption();
}

PointsInput frmPuntos::input(const OperationGrant& grant) const
{
    return {m_card,          m_txtCompra->text(), m_txtAdd->text(), m_txtNip->text(), m_txtRecibo->toPlainText(),
            grant.operation, grant.confirmed};
}

void frmPuntos::award()
{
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
    m_txtAdd->setText(m_txtAdd->text().trimmed());
    const auto result = runOperation([&](const OperationGrant& grant, const std::optional<Approver>& approver) {
        return operation(input(grant), approver);
    });
    if (!result || result->status == TillResult::Status::Nothing)
        return;
    if (result->isRefused()) {
        applyRefusal(*result, m_txtRecibo);
        if (result->zeroPurchase)
            m_txtCompra->setText(QStringLiteral("0"));
        return;
    }
    // The balances this operation left on the card; the previous one is that less the points.
    const Money after = result->stored.after.LoyaltyPoint;
    ReceiptRequest request;
    request.previousBalance = (after - result->stored.Point).format(QLocale());
    request.newBalance = after;
    finishStored(*result, request);
}

} // namespace kavuro
