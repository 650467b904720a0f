#include "OperationsService.h"

#include "CardRepository.h"
#include "CashierLimits.h"
#include "Errors.h"
#include "FieldValues.h"
#include "Product.h"
#include "Sql.h"
#include "TillWriteTurn.h"
#include "TransKind.h"

namespace kavuro {

namespace {

const QString kNotAllowed = QStringLiteral("Solo un Administrador o un Gerente puede hacer esta operación.");
const QString kReasonRequired = QStringLiteral("Escriba el motivo. Es un dato requerido.");
const QString kBadText = QStringLiteral("El motivo o el número tiene caracteres que no se pueden guardar.");
const QString kNoSuchRow = QStringLiteral("La operación %1 no existe.");
const QString kNotVoidable = QStringLiteral("Solo se pueden anular operaciones de caja y ajustes.");
const QString kAlreadyVoided = QStringLiteral("La operación %1 ya fue anulada.");
const QString kCardGone = QStringLiteral("Esta Tarjeta no cuenta con registros");
const QString kWouldGoNegative =
    QStringLiteral("No se puede: la tarjeta quedaría con saldo o puntos negativos (ya se usaron). "
                   "No se guardó nada.");
const QString kBeyondMax = QStringLiteral("El saldo de la tarjeta pasaría del máximo que se puede guardar. "
                                          "No se guardó nada.");
const QString kNothingToAdjust =
    QStringLiteral("Indique una cantidad de monedero o de puntos distinta de 0.");
const QString kNewSerialRequired = QStringLiteral("Escriba el número de la tarjeta nueva.");
const QString kSameSerial = QStringLiteral("La tarjeta nueva debe tener otro número.");
const QString kSerialTaken = QStringLiteral("Ya existe una tarjeta con el número %1.");
const QString kAlreadyLost = QStringLiteral("Esta tarjeta ya está marcada como Perdida.");
const QString kNewSerialHasHistory =
    QStringLiteral("El número %1 tiene movimientos de una tarjeta que fue eliminada y no se puede volver a "
                   "usar. Escriba otro número.");
const QString kFollowedReplacement =
    QStringLiteral("La tarjeta %1 fue repuesta: la anulación devolvió los saldos a la tarjeta %2, "
                   "que es la que ahora los tiene.");
const QString kWriteOffNotAllowed =
    QStringLiteral("La tarjeta tiene saldo. Solo un Administrador o un Gerente puede eliminarla, dando de "
                   "baja su saldo con un motivo.");
const QString kBalancesChanged =
    QStringLiteral("Los saldos de la tarjeta cambiaron mientras se confirmaba (ahora Saldo Monedero %1, "
                   "Saldo Puntos %2). No se eliminó nada; vuelva a intentarlo.");

constexpr int kLost = 1; // Card.Active "Perdida"

OperationOutcome refusal(const QString& message)
{
    OperationOutcome outcome;
    outcome.message = message;
    return outcome;
}

// A reason is required and stored as typed.
std::optional<OperationOutcome> refusedReason(const QString& reason)
{
    if (reason.trimmed().isEmpty())
        return refusal(kReasonRequired);
    if (!isStorableText(reason))
        return refusal(kBadText);
    return std::nullopt;
}

bool storableSums(Money a, Money b)
{
    return Money::storableSum(a, b).has_value();
}

} // namespace

OperationsService::OperationsService(const DataAccess& data, CurrentUserInfo user)
    : m_db(data.main()), m_dialect(data.dialect()), m_user(std::move(user))
{
}

QString OperationsService::writeOffNotAllowedMessage()
{
    return kWriteOffNotAllowed;
}

std::optional<OperationOutcome> OperationsService::refusedByRole() const
{
    if (canApprove(m_user.Role))
        return std::nullopt;
    return refusal(kNotAllowed);
}

std::optional<OperationsService::Balances> OperationsService::lockCard(const QString& serial) const
{
    QString sql = QStringLiteral(
        "SELECT AvailableAmount, LoyaltyPoint, SumAmount, Active FROM Card WHERE CardSerial = :serial");
    if (m_dialect.engine() == Engine::Postgres)
        sql += QStringLiteral(" FOR UPDATE");
    QSqlQuery query = runSql(m_db, sql, {{QStringLiteral("serial"), serial}});
    if (!query.next())
        return std::nullopt;
    return Balances{Money::fromVariant(query.value(0)), Money::fromVariant(query.value(1)),
                    Money::fromVariant(query.value(2)), query.value(3).toInt()};
}

QString OperationsService::holderAfter(const QString& serial, qint64 transId) const
{
    QString holder = serial;
    qint64 after = transId;
    // Each replacement's rows come after the last, so the walk ends.
    for (;;) {
        QSqlQuery next = runSql(
            m_db,
            QStringLiteral("SELECT i.CardSerial, i.TransID FROM TransTab o JOIN TransTab i ON i.TransID = "
                           "o.LinkedTransID WHERE o.CardSerial = :serial AND o.TransKind = :out AND "
                           "o.TransID > :after AND i.TransKind = :in ORDER BY o.TransID LIMIT 1"),
            {{QStringLiteral("serial"), holder},
             {QStringLiteral("out"), int(TransKind::TransferOut)},
             {QStringLiteral("after"), after},
             {QStringLiteral("in"), int(TransKind::TransferIn)}});
        if (!next.next())
            return holder;
        holder = next.value(0).toString();
        after = next.value(1).toLongLong();
    }
}

std::optional<OperationsService::LockedHolder> OperationsService::lockHolder(const QString& serial,
                                                                             qint64 transId) const
{
    // A replacement locks the old card first: once the holder is locked and
    // still the holder, no replacement can move the balances away.
    QString holder = holderAfter(serial, transId);
    for (;;) {
        const auto card = lockCard(holder);
        if (!card)
            return std::nullopt;
        const QString now = holderAfter(serial, transId);
        if (now == holder)
            return LockedHolder{holder, *card};
        holder = now;
    }
}

std::optional<OperationsService::CardToDelete> OperationsService::lockCardById(qint64 cardId) const
{
    QString sql = QStringLiteral("SELECT CardSerial, AvailableAmount, LoyaltyPoint FROM Card WHERE ID = :id");
    if (m_dialect.engine() == Engine::Postgres)
        sql += QStringLiteral(" FOR UPDATE");
    QSqlQuery query = runSql(m_db, sql, {{QStringLiteral("id"), cardId}});
    if (!query.next())
        return std::nullopt;
    return CardToDelete{query.value(0).toString(), Money::fromVariant(query.value(1)),
                        Money::fromVariant(query.value(2))};
}

OperationsService::Balances OperationsService::addToCard(const QString& serial, Money wallet, Money points,
                                                         Money purchases) const
{
    QSqlQuery query =
        runSql(m_db,
               QStringLiteral("UPDATE Card SET AvailableAmount = %1, LoyaltyPoint = %2, SumAmount = %3 "
                              "WHERE CardSerial = :serial RETURNING AvailableAmount, LoyaltyPoint, SumAmount")
                   .arg(m_dialect.addMoney(QStringLiteral("AvailableAmount"), QStringLiteral(":wallet")),
                        m_dialect.addMoney(QStringLiteral("LoyaltyPoint"), QStringLiteral(":points")),
                        m_dialect.addMoney(QStringLiteral("SumAmount"), QStringLiteral(":sum"))),
               {{QStringLiteral("serial"), serial},
                {QStringLiteral("wallet"), m_dialect.moneyValue(wallet)},
                {QStringLiteral("points"), m_dialect.moneyValue(points)},
                {QStringLiteral("sum"), m_dialect.moneyValue(purchases)}});
    if (!query.next())
        throw AppError(1, kCardGone, ownErrorSource());
    return Balances{Money::fromVariant(query.value(0)), Money::fromVariant(query.value(1)),
                    Money::fromVariant(query.value(2))};
}

QString OperationsService::userName() const
{
    return (m_user.FirstName + u' ' + m_user.LastName).trimmed();
}

qint64 OperationsService::insertRow(const NewRow& row) const
{
    QSqlQuery query = runSql(
        m_db,
        QStringLiteral(
            "INSERT INTO TransTab (RetailerNum, CardSerial, CustomerNum, Point, SumAmount, Amount, "
            "PosReceiptNum, AuthorizationNum, Cashier, CashierID, TransKind, LinkedTransID, Reason, "
            "ApproverID, Approver) VALUES (:branch, :serial, 'CustomerNum', :point, :sum, :amount, :receipt, "
            "'', :cashier, :cashierId, :kind, :linked, :reason, :approverId, :approver) RETURNING TransID"),
        {{QStringLiteral("branch"), m_user.Branch.isEmpty() ? QVariant(QStringLiteral("")) : m_user.Branch},
         {QStringLiteral("serial"), row.serial},
         {QStringLiteral("point"), m_dialect.moneyValue(row.point)},
         {QStringLiteral("sum"), m_dialect.moneyValue(row.sumAmount)},
         {QStringLiteral("amount"),
          row.amount ? m_dialect.moneyValue(*row.amount) : QVariant(QMetaType::fromType<QString>())},
         {QStringLiteral("receipt"), row.receipt},
         {QStringLiteral("cashier"), (m_user.FirstName + u' ' + m_user.LastName)},
         {QStringLiteral("cashierId"), m_user.UserId},
         {QStringLiteral("kind"), row.kind},
         {QStringLiteral("linked"),
          row.linked ? QVariant(row.linked) : QVariant(QMetaType::fromType<qint64>())},
         {QStringLiteral("reason"), row.reason},
         {QStringLiteral("approverId"),
          row.approvedByUser ? QVariant(m_user.UserId) : QVariant(QMetaType::fromType<int>())},
         {QStringLiteral("approver"),
          row.approvedByUser ? QVariant(userName()) : QVariant(QMetaType::fromType<QString>())}});
    if (!query.next())
        throw AppError(1, QStringLiteral("No se obtuvo la clave de la operación."), ownErrorSource());
    return query.value(0).toLongLong();
}

bool OperationsService::alreadyVoided(qint64 transId) const
{
    return scalar(m_db,
                  QStringLiteral(
                      "SELECT COUNT(*) FROM TransTab WHERE TransKind = :kind AND LinkedTransID = :id"),
                  {{QStringLiteral("kind"), int(TransKind::Void)}, {QStringLiteral("id"), transId}})
               .toInt() > 0;
}

OperationOutcome OperationsService::voidOperation(qint64 transId, const QString& reason) const
{
    if (auto refused = refusedByRole())
        return *refused;
    if (auto refused = refusedReason(reason))
        return *refused;
    try {
        return voidLocked(transId, reason.trimmed());
    } catch (const AppError&) {
        // Another PC's void of the same row won the unique index.
        if (alreadyVoided(transId))
            return refusal(kAlreadyVoided.arg(transId));
        throw;
    }
}

OperationOutcome OperationsService::voidLocked(qint64 transId, const QString& reason) const
{
    TillWriteTurn turn(m_db, m_dialect.engine());
    TransactionGuard transaction(m_db, m_dialect);
    QSqlQuery original = runSql(
        m_db,
        QStringLiteral(
            "SELECT CardSerial, Point, SumAmount, Amount, TransKind FROM TransTab WHERE TransID = :id"),
        {{QStringLiteral("id"), transId}});
    if (!original.next())
        return refusal(kNoSuchRow.arg(transId));
    const QString serial = FieldText(original.value(0));
    const Money point = Money::fromVariant(original.value(1));
    const Money sumAmount = Money::fromVariant(original.value(2));
    const Money amount = Money::fromVariant(original.value(3));
    const int kind = original.value(4).toInt();
    if (kind != int(TransKind::Operation) && kind != int(TransKind::Adjustment))
        return refusal(kNotVoidable);
    // The card is locked first: two voids of one row queue here, and the
    // second sees the first one's row. A card replaced since the row was
    // stored passed its balances on: what the row gave is taken back from the
    // card that holds them now.
    const auto holder = lockHolder(serial, transId);
    if (!holder)
        return refusal(kCardGone);
    const Balances& card = holder->balances;
    const QString& target = holder->serial;
    if (alreadyVoided(transId))
        return refusal(kAlreadyVoided.arg(transId));
    // A purchase or a load added to the card's purchases; a payment did not.
    const Money purchases = sumAmount.isNegative() ? Money() : sumAmount;
    if (card.wallet - amount < Money() || card.points - point < Money())
        return refusal(kWouldGoNegative);
    if (!storableSums(card.purchases, -purchases))
        return refusal(kBeyondMax);
    const Balances after = addToCard(target, -amount, -point, -purchases);
    NewRow row;
    row.kind = int(TransKind::Void);
    row.serial = target;
    row.point = -point;
    row.sumAmount = -sumAmount;
    // A void of a points-only operation has no amount either.
    if (!original.value(3).isNull())
        row.amount = -amount;
    row.linked = transId;
    row.reason = reason;
    OperationOutcome outcome;
    outcome.TransID = insertRow(row);
    transaction.commit();
    outcome.stored = true;
    outcome.linkedTransID = transId;
    outcome.wallet = after.wallet;
    outcome.points = after.points;
    if (target != serial) {
        outcome.cardSerial = target;
        outcome.message = kFollowedReplacement.arg(serial, target);
    }
    return outcome;
}

OperationOutcome OperationsService::adjust(const QString& cardSerial, Money wallet, Money points,
                                           const QString& reason) const
{
    if (auto refused = refusedByRole())
        return *refused;
    if (auto refused = refusedReason(reason))
        return *refused;
    if (wallet.isZero() && points.isZero())
        return refusal(kNothingToAdjust);
    if (!wallet.storable() || !points.storable())
        return refusal(kBeyondMax);
    TillWriteTurn turn(m_db, m_dialect.engine());
    TransactionGuard transaction(m_db, m_dialect);
    const auto card = lockCard(cardSerial.trimmed());
    if (!card)
        return refusal(kCardGone);
    if (card->wallet + wallet < Money() || card->points + points < Money())
        return refusal(kWouldGoNegative);
    if (!storableSums(card->wallet, wallet) || !storableSums(card->points, points))
        return refusal(kBeyondMax);
    const Balances after = addToCard(cardSerial.trimmed(), wallet, points, Money());
    NewRow row;
    row.kind = int(TransKind::Adjustment);
    row.serial = cardSerial.trimmed();
    row.point = points;
    row.amount = wallet;
    row.reason = reason.trimmed();
    OperationOutcome outcome;
    outcome.TransID = insertRow(row);
    transaction.commit();
    outcome.stored = true;
    outcome.wallet = after.wallet;
    outcome.points = after.points;
    return outcome;
}

OperationOutcome OperationsService::replaceCard(const QString& oldSerial, const QString& newSerial,
                                                const QString& reason) const
{
    if (auto refused = refusedByRole())
        return *refused;
    const QString from = oldSerial.trimmed();
    // The new number as the till will read it.
    const QString to = CardRepository::cleanCardNumber(newSerial);
    if (to.isEmpty())
        return refusal(kNewSerialRequired);
    if (reason.trimmed().isEmpty())
        return refusal(kReasonRequired);
    if (!isStorableText(to) || !isStorableText(reason))
        return refusal(kBadText);
    if (to == from)
        return refusal(kSameSerial);
    TillWriteTurn turn(m_db, m_dialect.engine());
    TransactionGuard transaction(m_db, m_dialect);
    const auto card = lockCard(from);
    if (!card)
        return refusal(kCardGone);
    if (card->active == kLost)
        return refusal(kAlreadyLost);
    const CardRepository cards(m_db, m_dialect);
    if (cards.numberTaken(to))
        return refusal(kSerialTaken.arg(to));
    if (cards.numberHasHistory(to))
        return refusal(kNewSerialHasHistory.arg(to));
    // The holder's data and expiry rules go to the new card; its balances
    // arrive only through the rows below.
    runSql(m_db,
           QStringLiteral(
               "INSERT INTO Card (CardSerial, CustomerNum, FirstName, LastName, Phone1, Age, Address, "
               "Postal, City, State, County, Email, pic, AvailableAmount, LoyaltyPoint, SumAmount, "
               "IssueDate, Active, Boletin, ExpMode, ExpValue, ExpDate) SELECT :to, CustomerNum, "
               "FirstName, LastName, Phone1, Age, Address, Postal, City, State, County, Email, pic, 0, "
               "0, 0, %1, 0, :no, ExpMode, ExpValue, ExpDate FROM Card WHERE CardSerial = :from")
               .arg(m_dialect.currentTimestamp()),
           {{QStringLiteral("to"), to},
            {QStringLiteral("from"), from},
            {QStringLiteral("no"), m_dialect.boolValue(false)}});
    addToCard(from, -card->wallet, -card->points, Money());
    // Lost for the points till (Active) and blocked for the wallet till (Boletin).
    runSql(m_db, QStringLiteral("UPDATE Card SET Active = :lost, Boletin = :yes WHERE CardSerial = :from"),
           {{QStringLiteral("lost"), kLost},
            {QStringLiteral("yes"), m_dialect.boolValue(true)},
            {QStringLiteral("from"), from}});
    const Balances after = addToCard(to, card->wallet, card->points, Money());
    NewRow out;
    out.kind = int(TransKind::TransferOut);
    out.serial = from;
    out.point = -card->points;
    out.amount = -card->wallet;
    out.reason = reason.trimmed();
    out.receipt = to;
    const qint64 outId = insertRow(out);
    NewRow in = out;
    in.kind = int(TransKind::TransferIn);
    in.serial = to;
    in.point = card->points;
    in.amount = card->wallet;
    in.linked = outId;
    in.receipt = from;
    const qint64 inId = insertRow(in);
    runSql(m_db, QStringLiteral("UPDATE TransTab SET LinkedTransID = :in WHERE TransID = :out"),
           {{QStringLiteral("in"), inId}, {QStringLiteral("out"), outId}});
    transaction.commit();
    OperationOutcome outcome;
    outcome.stored = true;
    outcome.TransID = inId;
    outcome.linkedTransID = outId;
    outcome.cardSerial = to;
    outcome.wallet = after.wallet;
    outcome.points = after.points;
    return outcome;
}

OperationOutcome OperationsService::deleteCard(qint64 cardId, Money shownWallet, Money shownPoints,
                                               const QString& reason) const
{
    const bool writesOff = !shownWallet.isZero() || !shownPoints.isZero();
    if (writesOff) {
        if (!canApprove(m_user.Role))
            return refusal(kWriteOffNotAllowed);
        if (auto refused = refusedReason(reason))
            return *refused;
    }
    TillWriteTurn turn(m_db, m_dialect.engine());
    TransactionGuard transaction(m_db, m_dialect);
    const auto card = lockCardById(cardId);
    if (!card)
        return refusal(kCardGone);
    // A till may have moved the balances since they were shown and confirmed.
    if (card->wallet != shownWallet || card->points != shownPoints)
        return refusal(kBalancesChanged.arg(card->wallet.format(), card->points.format()));
    OperationOutcome outcome;
    if (writesOff) {
        NewRow row;
        row.kind = int(TransKind::WriteOff);
        row.serial = card->serial;
        row.point = -card->points;
        row.amount = -card->wallet;
        row.reason = reason.trimmed();
        row.approvedByUser = true;
        outcome.TransID = insertRow(row);
    }
    runSql(m_db, QStringLiteral("DELETE FROM Card WHERE ID = :id"), {{QStringLiteral("id"), cardId}});
    transaction.commit();
    outcome.stored = true;
    outcome.cardSerial = card->serial;
    return outcome;
}

} // namespace kavuro
