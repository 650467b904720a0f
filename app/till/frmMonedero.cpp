#include "frmMonedero.h"

#include "AmountBox.h"
#include "ui_TillScreen.h"

#include <QLineEdit>
#include <QPushButton>

namespace kavuro {

frmMonedero::frmMonedero(ScreenContext& context, QWidget* parent)
    : TillScreen(context, TillKind::Wallet, QStringLiteral("frmMonedero"), QStringLiteral("Monedero"), parent)
{
    setWindowTitle(QStringLiteral("Monedero (Debito)"));
    connectFields();
    open();
}

void frmMonedero::connectFields()
{
    // One form serves both tills: the amount comes before the receipt here, across the row.
    m_ui->formLayout->removeWidget(m_ui->txtAdd);
    m_ui->formLayout->addWidget(m_ui->txtAdd, 9, 1, 1, 3);
    // Emptied with the card fields; the wallet till shows no value in it.
    m_ui->lblNewA->hide();
    m_ui->cmdCerrar->setText(QStringLiteral("&Salir"));
    connect(m_ui->txtAdd, &QLineEdit::textChanged, this, &frmMonedero::amountChanged);
    connect(m_ui->cmdadd, &QPushButton::clicked, this, &frmMonedero::load);
    connect(m_ui->cmdDeduct, &QPushButton::clicked, this, &frmMonedero::payment);
}

void frmMonedero::amountChanged()
{
    // The points of a load follow from the amount when it is stored. The box
    // takes only what an amount may hold; a text put there another way that
    // is no amount at all is taken away and said so.
    const QString typed = m_ui->txtAdd->text();
    if (m_service && AmountValidator::refusal(typed)) {
        m_ui->lblAvisoCantidad->setText(*AmountValidator::refusal(typed));
        m_ui->txtAdd->clear();
        m_ui->txtAdd->setFocus();
    }
}

void frmMonedero::showBalances()
{
    m_ui->lblSaldoPuntos->setText(m_card->LoyaltyPoint.format(QLocale()));
    m_ui->lblSaldoNew->setText(m_card->AvailableAmount.format(QLocale()));
}

void frmMonedero::clearBalances()
{
    m_ui->lblSaldoPuntos->clear();
    m_ui->lblSaldoNew->clear();
}

void frmMonedero::afterCardShown()
{
    showBalances();
    setFieldColour(m_ui->txtAdd, true);
    m_ui->txtAdd->setFocus();
}

void frmMonedero::clearOwnFields()
{
    m_ui->txtRecibo->clear();
    m_ui->lblNewA->clear();
    m_ui->lblSaldoPuntos->clear();
    m_ui->lblSaldoNew->clear();
}

void frmMonedero::clearAmounts()
{
    m_ui->txtAdd->clear();
}

void frmMonedero::enterPressed()
{
    if (!m_ui->txtAdd->text().isEmpty())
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
    m_ui->txtAdd->setText(m_ui->txtAdd->text().trimmed());
    const auto result =
        runOperation([&](const OperationGrant& grant, const std::optional<Approver>& approver) {
            const WalletInput typed{m_card, m_ui->txtAdd->text(), m_ui->txtRecibo->text(), grant.operation,
                                    grant.confirmed};
            return isPayment ? m_service->pay(typed, approver) : m_service->load(typed, approver);
        });
    if (!result || result->status == TillResult::Status::Nothing)
        return;
    if (result->isRefused()) {
        applyRefusal(*result, m_ui->txtRecibo);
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
