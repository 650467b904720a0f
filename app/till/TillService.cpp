#include "TillService.h"

#include "Sql.h"
#include "TillWriteTurn.h"

namespace kavuro {

namespace {

const QString kPresentCard = QStringLiteral("Presente la tarjeta del cliente");
const QString kEnterAmount = QStringLiteral("Por favor ingese la cantidad");
const QString kAboveZero = QStringLiteral("La Cantidad debe ser mayor a 0");
const QString kNipRequired = QStringLiteral(" El Campo- Nip - Es un Dato Requerido");
const QString kReceiptRequired = QStringLiteral(" El Campo- Concepto o No. De Recibo - Es un Dato Requerido");
const QString kRedeemNeedsZero = QStringLiteral(" Para Redimir Puntos el Campo Compra Por: debe tener un 0");
const QString kNotEnoughPoints = QStringLiteral(" No tiene suficiente Puntos para hacer esta operacion");
const QString kNotEnoughBalance = QStringLiteral(" No tiene suficiente saldo para hacer esta operacion");
const QString kCardGone = QStringLiteral("Esta Tarjeta no cuenta con registros");

TillResult refusal(const TillMessage& message, TillField focus = TillField::None)
{
    TillResult result;
    result.status = TillResult::Status::Refused;
    result.message = message;
    result.focus = focus;
    return result;
}

TillResult notEnough(const QString& text)
{
    TillResult result = refusal(TillMessage::information(text), TillField::Amount);
    result.emptyAmount = true;
    return result;
}

// Typed texts are stored as typed; an empty box is the empty text, not Null.
QVariant verbatim(const QString& text)
{
    return text.isEmpty() ? QVariant(QStringLiteral("")) : QVariant(text);
}

} // namespace

TillService::TillService(QSqlDatabase db, const SqlDialect& dialect, CompanyRules rules, CurrentUserInfo user,
                         QLocale locale)
    : m_db(std::move(db)), m_dialect(dialect), m_rules(std::move(rules)), m_user(std::move(user)),
      m_locale(std::move(locale)), m_cashierName(m_user.FirstName + u' ' + m_user.LastName),
      m_updateSql{updateSql(Debit::None), updateSql(Debit::Points), updateSql(Debit::Wallet)}
{
}

PurchaseChange TillService::purchaseChanged(const QString& purchaseText) const
{
    PurchaseChange change;
    const auto purchase = Money::parse(purchaseText, m_locale);
    if (!purchase)
        return change;
    if (purchase->isZero()) {
        change.kind = PurchaseChange::Kind::Zero;
    } else if (purchase->isNegative()) {
        change.kind = PurchaseChange::Kind::Negative;
    } else {
        change.kind = PurchaseChange::Kind::Positive;
        change.points = purchase->percentOf(m_rules.PointAddPer).toLocaleString(m_locale);
    }
    return change;
}

std::optional<Decimal> TillService::walletPoints(const QString& amountText) const
{
    const auto amount = Decimal::parse(amountText, m_locale);
    if (!amount)
        return std::nullopt;
    return Money::fromDecimal(*amount).percentOf(m_rules.PointAddPer);
}

std::optional<TillResult> TillService::checkText1(const PointsInput& input) const
{
    if (!input.card)
        return refusal(TillMessage::information(kPresentCard));
    const auto points = Decimal::parse(input.points.trimmed(), m_locale);
    if (!points)
        return refusal(TillMessage::information(kEnterAmount), TillField::Amount);
    if (*points <= Decimal())
        return refusal(TillMessage::information(kAboveZero), TillField::Amount);
    if (m_rules.nipRequired() && input.nip.isEmpty())
        return refusal(TillMessage::plain(kNipRequired));
    if (m_rules.receiptRequired() && input.receipt.isEmpty())
        return refusal(TillMessage::plain(kReceiptRequired));
    return std::nullopt;
}

std::optional<TillResult> TillService::checkWalletInput(const WalletInput& input) const
{
    if (!input.card)
        return refusal(TillMessage::information(kPresentCard));
    const auto amount = Decimal::parse(input.amount.trimmed(), m_locale);
    if (!amount)
        return refusal(TillMessage::information(kEnterAmount), TillField::Amount);
    // Judged as shown with two decimals, so 0.004 is refused.
    if (Money::fromDecimal(*amount) <= Money())
        return refusal(TillMessage::information(kAboveZero), TillField::Amount);
    if (m_rules.receiptRequired() && input.receipt.isEmpty())
        return refusal(TillMessage::plain(kReceiptRequired), TillField::Receipt);
    return std::nullopt;
}

TillResult TillService::award(const PointsInput& input) const
{
    // Only a purchase above 0 earns points; a negative one would take money off the purchase total.
    const auto purchase = Money::parse(input.purchase, m_locale);
    if (!purchase || *purchase <= Money())
        return {};
    if (auto refused = checkText1(input))
        return *refused;
    Change change;
    change.serial = input.card->CardSerial;
    change.point = Money::fromDecimal(*Decimal::parse(input.points.trimmed(), m_locale));
    change.sumAmount = *purchase;
    change.receipt = input.receipt;
    change.cardSumAmount = *purchase;
    return save(change);
}

TillResult TillService::redeem(const PointsInput& input) const
{
    const auto purchase = Money::parse(input.purchase, m_locale);
    if (!purchase || !purchase->isZero()) {
        TillResult result = refusal(TillMessage::information(kRedeemNeedsZero));
        result.zeroPurchase = true;
        return result;
    }
    if (auto refused = checkText1(input))
        return *refused;
    const Decimal wanted = *Decimal::parse(input.points.trimmed(), m_locale);
    if (wanted > input.card->LoyaltyPoint.toDecimal())
        return notEnough(kNotEnoughPoints);
    Change change;
    change.serial = input.card->CardSerial;
    change.point = -Money::fromDecimal(wanted);
    change.receipt = input.receipt;
    change.debit = Debit::Points;
    return save(change);
}

TillResult TillService::load(const WalletInput& input) const
{
    if (auto refused = checkWalletInput(input))
        return *refused;
    const Money amount = Money::fromDecimal(*Decimal::parse(input.amount.trimmed(), m_locale));
    Change change;
    change.serial = input.card->CardSerial;
    change.point = Money::fromDecimal(amount.percentOf(m_rules.PointAddPer));
    change.sumAmount = amount;
    change.amount = amount;
    change.receipt = input.receipt;
    change.cardSumAmount = amount;
    change.cardWallet = amount;
    return save(change);
}

TillResult TillService::pay(const WalletInput& input) const
{
    if (auto refused = checkWalletInput(input))
        return *refused;
    const Decimal wanted = *Decimal::parse(input.amount.trimmed(), m_locale);
    if (wanted > input.card->AvailableAmount.toDecimal())
        return notEnough(kNotEnoughBalance);
    const Money amount = -Money::fromDecimal(wanted);
    Change change;
    change.serial = input.card->CardSerial;
    change.sumAmount = amount;
    change.amount = amount;
    change.receipt = input.receipt;
    change.cardWallet = amount;
    change.debit = Debit::Wallet;
    return save(change);
}

TillResult TillService::save(const Change& change) const
{
    TillWriteTurn turn(m_db, m_dialect.engine());
    TransactionGuard transaction(m_db, m_dialect);
    if (!updateCard(change)) {
        // Another till spent the balance first, or the card was removed since it was read.
        if (change.debit == Debit::None || !cardExists(change.serial))
            return refusal(TillMessage::information(kCardGone));
        return notEnough(change.debit == Debit::Points ? kNotEnoughPoints : kNotEnoughBalance);
    }
    TillResult result;
    result.stored.TransID = insertRow(change);
    transaction.commit();
    result.status = TillResult::Status::Stored;
    result.stored.Point = change.point;
    result.stored.SumAmount = change.sumAmount;
    result.stored.Amount = change.amount;
    return result;
}

QString TillService::updateSql(Debit debit) const
{
    QString sql = QStringLiteral("UPDATE Card SET SumAmount = %1, LoyaltyPoint = %2, AvailableAmount = %3, "
                                 "LastVisited = %4 WHERE CardSerial = :serial")
                      .arg(m_dialect.addMoney(QStringLiteral("SumAmount"), QStringLiteral(":sum")),
                           m_dialect.addMoney(QStringLiteral("LoyaltyPoint"), QStringLiteral(":points")),
                           m_dialect.addMoney(QStringLiteral("AvailableAmount"), QStringLiteral(":wallet")),
                           m_dialect.currentTimestamp());
    if (debit == Debit::Points)
        sql += QStringLiteral(" AND LoyaltyPoint >= :needed");
    else if (debit == Debit::Wallet)
        sql += QStringLiteral(" AND AvailableAmount >= :needed");
    return sql;
}

bool TillService::updateCard(const Change& change) const
{
    QVariantMap values{{QStringLiteral("serial"), change.serial},
                       {QStringLiteral("sum"), m_dialect.moneyValue(change.cardSumAmount)},
                       {QStringLiteral("points"), m_dialect.moneyValue(change.point)},
                       {QStringLiteral("wallet"), m_dialect.moneyValue(change.cardWallet)}};
    if (change.debit == Debit::Points)
        values.insert(QStringLiteral("needed"), m_dialect.moneyValue(-change.point));
    else if (change.debit == Debit::Wallet)
        values.insert(QStringLiteral("needed"), m_dialect.moneyValue(-change.cardWallet));
    QSqlQuery& query = runPrepared(m_db, m_updateSql[int(change.debit)], values);
    const bool changed = query.numRowsAffected() > 0;
    query.finish();
    return changed;
}

qint64 TillService::insertRow(const Change& change) const
{
    const QVariant noAmount(QMetaType::fromType<QString>());
    return insertReturningKey(
        m_db,
        QStringLiteral(
            "INSERT INTO TransTab (RetailerNum, CardSerial, CustomerNum, Point, SumAmount, Amount, "
            "PosReceiptNum, AuthorizationNum, Cashier, CashierID) VALUES (:branch, :serial, 'CustomerNum', "
            ":point, :sum, :amount, :receipt, '', :cashier, :cashierId) RETURNING TransID"),
        {{QStringLiteral("branch"), verbatim(m_user.Branch)},
         {QStringLiteral("serial"), change.serial},
         {QStringLiteral("point"), m_dialect.moneyValue(change.point)},
         {QStringLiteral("sum"), m_dialect.moneyValue(change.sumAmount)},
         {QStringLiteral("amount"), change.amount ? m_dialect.moneyValue(*change.amount) : noAmount},
         {QStringLiteral("receipt"), verbatim(change.receipt)},
         {QStringLiteral("cashier"), m_cashierName},
         {QStringLiteral("cashierId"), m_user.UserId}});
}

bool TillService::cardExists(const QString& serial) const
{
    return scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM Card WHERE CardSerial = :serial"),
                  {{QStringLiteral("serial"), serial}})
               .toLongLong() > 0;
}

} // namespace kavuro
