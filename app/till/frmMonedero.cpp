#include "frmMonedero.h"

#include "AmountBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavuro {

frmMonedero::frmMonedero(ScreenContext& context, QWidget* parent)
    : TillScreen(context, TillKind::Wallet, QStringLiteral("frmMonedero"), QStringLiteral("Monedero"), parent)
{
    setWindowTitle(QStringLiteral("Monedero (Debito)"));
    buildFields();
    open();
}

void frmMonedero::buildFields()
{
    QFont big = font();
    big.setBold(true);
    big.setPointSize(12);
    m_txtRecibo = new QLineEdit(this);
    m_txtRecibo->setObjectName(QStringLiteral("txtRecibo"));
    m_txtRecibo->setFont(big);
    m_lblSaldoPuntos = new QLabel(this);
    m_lblSaldoPuntos->setObjectName(QStringLiteral("lblSaldoPuntos"));
    m_lblSaldoNew = new QLabel(this);
    m_lblSaldoNew->setObjectName(QStringLiteral("lblSaldoNew"));
    // Emptied with the card fields; the wallet till shows no value in it.
    m_lblNewA = new QLabel(this);
    m_lblNewA->setObjectName(QStringLiteral("lblNewA"));
    m_lblNewA->hide();

    QGridLayout* grid = form();
    grid->addWidget(caption(QStringLiteral("Saldo Puntos"), this), 4, 0);
    grid->addWidget(m_lblSaldoPuntos, 4, 1);
    grid->addWidget(caption(QStringLiteral("Saldo Monedero"), this), 4, 2);
    grid->addWidget(m_lblSaldoNew, 4, 3);
    grid->addWidget(caption(QStringLiteral("Cantidad Agregar/Rebajar"), this), 5, 0);
    grid->addWidget(m_txtAdd, 5, 1, 1, 3);
    grid->addWidget(caption(QStringLiteral("Concepto o No. De Recibo"), this), 6, 0);
    grid->addWidget(m_txtRecibo, 6, 1, 1, 3);

    auto* cmdadd = new QPushButton(QStringLiteral("+"), this);
    cmdadd->setObjectName(QStringLiteral("cmdadd"));
    auto* cmdDeduct = new QPushButton(QStringLiteral("-"), this);
    cmdDeduct->setObjectName(QStringLiteral("cmdDeduct"));
    auto* cmdReports = new QPushButton(QStringLiteral("&Registros"), this);
    cmdReports->setObjectName(QStringLiteral("cmdReports"));
    m_cmdCerrar->setText(QStringLiteral("&Salir"));
    addOperationButtons(cmdadd, cmdDeduct, cmdReports);

    connect(m_txtAdd, &QLineEdit::textChanged, this, &frmMonedero::amountChanged);
    connect(cmdadd, &QPushButton::clicked, this, &frmMonedero::load);
    connect(cmdDeduct, &QPushButton::clicked, this, &frmMonedero::payment);
}

void frmMonedero::amountChanged()
{
    // The points of a load follow from the amount when it is stored. The box
    // takes only what an amount may hold; a text put there another way that
    // is no amount at all is taken away and said so.
    const QString typed = m_txtAdd->text();
    if (m_service && AmountValidator::refusal(typed)) {
        m_lblAvisoCantidad->setText(*AmountValidator::refusal(typed));
        m_txtAdd->clear();
        m_txtAdd->setFocus();
    }
}

void frmMonedero::showBalances()
{
    m_lblSaldoPuntos->setText(m_card->LoyaltyPoint.format(QLocale()));
    m_lblSaldoNew->setText(m_card->AvailableAmount.format(QLocale()));
}

void frmMonedero::clearBalances()
{
    m_lblSaldoPuntos->clear();
    m_lblSaldoNew->clear();
}

void frmMonedero::afterCardShown()
{
    showBalances();
    setFieldColour(m_txtAdd, true);
    m_txtAdd->setFocus();
}

void frmMonedero::clearOwnFields()
{
    m_txtRecibo->clear();
    m_lblNewA->clear();
    m_lblSaldoPuntos->clear();
    m_lblSaldoNew->clear();
}

void frmMonedero::clearAmounts()
{
    m_txtAdd->clear();
}

void frmMonedero::enterPressed()
{
    if (!m_txtAdd->text().isEmpty())
        load();
}

void frmMonedero::downPressed()
{
    payment();
}

void frmMonedero::load()
{
    store(false);
}

void frmMonedero::payment()
{
    store(true);
}

void frmMonedero::store(bool isPayment)
{
    if (!m_service)
        return;
    m_txtAdd->setText(m_txtAdd->text().trimmed());
    const auto result = runOperation([&](const OperationGrant& grant, const std::optional<Approver>& approver) {
        const WalletInput typed{m_card, m_txtAdd->text(), m_txtRecibo->text(), grant.operation, grant.confirmed};
        return isPayment ? m_service->pay(typed, approver) : m_service->load(typed, approver);
    });
    if (!result || result->status == TillResult::Status::Nothing)
        return;
    if (result->isRefused()) {
        applyRefusal(*result, m_txtRecibo);
        return;
    }
    // Every line of the receipt from what this operation stored: the new
    // balance as it left the card, the previous one as that less the amount.
    const Money amount = result->stored.Amount.value_or(Money());
    const Money after = result->stored.after.AvailableAmount;
    ReceiptRequest request;
    request.wallet = true;
    request.isPayment = isPayment;
    request.previousBalance = (after - amount).format(QLocale());
    request.typedAmount = (amount.isNegative() ? -amount : amount).format(QLocale());
    request.newBalance = after;
    finishStored(*result, request);
}

} // namespace kavuro
