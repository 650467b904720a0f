/*
 * Carries out the office-side balance operations: voids, adjustments, card replacements and card
 * deletions. Each public method first checks the role, the reason and the input without touching
 * the database. It then takes a TillWriteTurn and a TransactionGuard, locks the card row and
 * rechecks the balances it reads under that lock. Next it changes them by additions through
 * CardRepository, inserts the TransTab rows through insertRow and keeps the point lots in step
 * through PointLotRepository, and only then commits. Refusals are OperationOutcome values with
 * stored false and a Spanish message. A void follows later replacements so that its reversal lands
 * on the card that now holds the balances.
 */
#include "OperationsService.h"

#include "CashierLimits.h"
#include "CompanyRepository.h"
#include "Errors.h"
#include "FieldValues.h"
#include "Product.h"
#include "Sql.h"
#include "TillWriteTurn.h"
#include "TransKind.h"

namespace kavuro {

namespace {

// Refusal messages for OperationOutcome::message; the ones with %1 or %2 are filled with arg()
// where the refusal is returned.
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

// A refusal is an outcome with stored false, TransID 0 and only the message set.
OperationOutcome refusal(const QString& message)
{
    OperationOutcome outcome;
    outcome.message = message;
    return outcome;
}

// A reason is required and stored as typed.
std::optional<OperationOutcome> refusedReason(const QString& reason)
{
    // A reason of only spaces counts as missing and gets the "required" message before the text is
    // checked. The storability check then runs on the untrimmed text, so the surrounding spaces
    // are checked too.
    if (reason.trimmed().isEmpty())
        return refusal(kReasonRequired);
    if (!isStorableText(reason))
        return refusal(kBadText);
    return std::nullopt;
}

// True when a + b stays within what Money can store; only the optional's presence matters, and the
// sum itself is dropped.
bool storableSums(Money a, Money b)
{
    return Money::storableSum(a, b).has_value();
}

} // namespace

// All three repositories share the main connection and its dialect with the service.
OperationsService::OperationsService(const DataAccess& data, CurrentUserInfo user)
    : m_db(data.main()), m_dialect(data.dialect()), m_user(std::move(user)), m_cards(m_db, m_dialect),
      m_transactions(m_db, m_dialect), m_lots(m_db, m_dialect)
{
}

std::optional<QDate> OperationsService::lastDayOfNewPoints() const
{
    // The clock set through setClock dates new points when present, so the date can be fixed from
    // outside; otherwise the PC's date is used. The company rule is read again on every call.
    const QDate today = m_clock ? m_clock().date() : QDate::currentDate();
    return CompanyRepository(m_db).pointExpiryRule().lastDayFor(today);
}

void OperationsService::voidLots(const QString& target, qint64 voidedId, qint64 voidId, Money point) const
{
    // Zero points need no lot change. A positive point means the voided row was a credit; a
    // negative point means it drew from lots.
    if (point > Money()) {
        // What is left of the credit; what was spent of it comes off the other points.
        m_lots.takeBack(target, voidedId, voidId, point);
    } else if (point < Money()) {
        // Back to the lots it drew from, with their dates; a debit stored
        // before lots existed drew from none, and its points come back as new.
        const Money given = m_lots.giveBack(target, voidedId, voidId);
        // -point - given is the part that no dated lot took back. Example: a voided debit of -30
        // points whose lots give back 20 adds a new lot of 10, dated by today's rule.
        m_lots.addLot(target, voidId, -point - given, lastDayOfNewPoints());
    }
}

QString OperationsService::writeOffNotAllowedMessage()
{
    return kWriteOffNotAllowed;
}

// The role alone decides; nullopt means the user may go on.
std::optional<OperationOutcome> OperationsService::refusedByRole() const
{
    if (canApprove(m_user.Role))
        return std::nullopt;
    return refusal(kNotAllowed);
}

// The lock goes through lockBalance under CardRule::Active and is nullopt when that finds no card.
// The serial as asked is written into the returned Card, so later calls use that exact text.
std::optional<Card> OperationsService::lockCard(const QString& serial) const
{
    auto locked = m_transactions.lockBalance(serial, TransactionRepository::CardRule::Active);
    if (!locked)
        return std::nullopt;
    locked->card.CardSerial = serial;
    return locked->card;
}

// Each step asks for the next replacement of the current holder after the last row seen. Example:
// a row on card A, then A replaced by B, then B replaced by C: the walk returns C. It returns the
// serial itself when no replacement follows.
QString OperationsService::holderAfter(const QString& serial, qint64 transId) const
{
    QString holder = serial;
    qint64 after = transId;
    // Each replacement's rows come after the last, so the walk ends.
    while (const auto next = m_transactions.nextReplacement(holder, after)) {
        holder = next->CardSerial;
        after = next->TransID;
    }
    return holder;
}

std::optional<Card> OperationsService::lockHolder(const QString& serial, qint64 transId) const
{
    // A replacement locks the old card first: once the holder is locked and
    // still the holder, no replacement can move the balances away.
    QString holder = holderAfter(serial, transId);
    // The holder is locked first and then recomputed: if a replacement committed between the walk
    // and the lock, the balances have moved and the loop locks the new holder. The loop ends only
    // when the locked card is still the holder or a lock finds no card.
    for (;;) {
        const auto card = lockCard(holder);
        if (!card)
            return std::nullopt;
        const QString now = holderAfter(serial, transId);
        if (now == holder)
            return card;
        holder = now;
    }
}

// addToBalances adds the signed amounts and returns the row as it is afterwards. A card that is
// gone throws AppError instead of giving a refusal, so the caller's transaction never reaches
// commit.
Card OperationsService::addToCard(const QString& serial, Money wallet, Money points, Money purchases) const
{
    const auto after = m_cards.addToBalances(serial, wallet, points, purchases);
    if (!after)
        throw AppError(1, kCardGone, ownErrorSource());
    return *after;
}

// Trimmed so that a user with an empty first or last name gets no stray space.
QString OperationsService::userName() const
{
    return (m_user.FirstName + u' ' + m_user.LastName).trimmed();
}

// Stamps the branch and the logged-in user's name and id on every row, and gives a row without
// SumAmount a 0. With approvedByUser the user is also stored as the approver; deleteCard uses this
// for a write-off.
qint64 OperationsService::insertRow(TransTabRow row, bool approvedByUser) const
{
    row.RetailerNum = m_user.Branch;
    row.Cashier = m_user.FirstName + u' ' + m_user.LastName;
    row.CashierID = m_user.UserId;
    if (!row.SumAmount)
        row.SumAmount = Money();
    std::optional<Approver> approver;
    if (approvedByUser)
        approver = Approver{m_user.UserId, userName()};
    return m_transactions.insertOfficeRow(row, approver);
}

// Role and reason are checked before any database work, and the void then runs with the trimmed
// reason. If voidLocked throws, a void of the same row stored meanwhile turns the error into the
// "already voided" refusal; any other error is rethrown.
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
        if (m_transactions.isVoided(transId))
            return refusal(kAlreadyVoided.arg(transId));
        throw;
    }
}

OperationOutcome OperationsService::voidLocked(qint64 transId, const QString& reason) const
{
    // The turn is constructed before the TransactionGuard, so it outlives the guard when the
    // method returns.
    TillWriteTurn turn(m_db, m_dialect.engine());
    TransactionGuard transaction(m_db, m_dialect);
    const auto original = m_transactions.findById(transId);
    if (!original)
        return refusal(kNoSuchRow.arg(transId));
    const QString& serial = original->CardSerial;
    // A missing Point, SumAmount or Amount counts as 0, so a points-only row moves no wallet money
    // back.
    const Money point = original->Point.value_or(Money());
    const Money sumAmount = original->SumAmount.value_or(Money());
    const Money amount = original->Amount.value_or(Money());
    // Only Operation and Adjustment rows may be voided; any other kind, a Void among them, is
    // refused, so a void itself cannot be voided.
    if (original->TransKind != int(TransKind::Operation) && original->TransKind != int(TransKind::Adjustment))
        return refusal(kNotVoidable);
    // The card is locked first: two voids of one row queue here, and the
    // second sees the first one's row. A card replaced since the row was
    // stored passed its balances on: what the row gave is taken back from the
    // card that holds them now.
    const auto card = lockHolder(serial, transId);
    if (!card)
        return refusal(kCardGone);
    const QString& target = card->CardSerial;
    if (m_transactions.isVoided(transId))
        return refusal(kAlreadyVoided.arg(transId));
    // A purchase or a load added to the card's purchases; a payment did not.
    const Money purchases = sumAmount.isNegative() ? Money() : sumAmount;
    // The balances read under the lock decide. Example: the row gave 100 wallet and 40 points, and
    // the card now holds 70 wallet; 70 - 100 is below 0, so the void is refused because the money
    // was already spent.
    if (card->AvailableAmount - amount < Money() || card->LoyaltyPoint - point < Money())
        return refusal(kWouldGoNegative);
    if (!storableSums(card->SumAmount, -purchases))
        return refusal(kBeyondMax);
    // All three totals go down by what the original row added, on the card that holds them now.
    const Card after = addToCard(target, -amount, -point, -purchases);
    TransTabRow row;
    row.TransKind = int(TransKind::Void);
    row.CardSerial = target;
    // The void row negates the original on the target card, which may differ from the original
    // row's card.
    row.Point = -point;
    row.SumAmount = -sumAmount;
    // A void of a points-only operation has no amount either.
    if (original->Amount)
        row.Amount = -amount;
    row.LinkedTransID = transId;
    row.Reason = reason;
    OperationOutcome outcome;
    outcome.TransID = insertRow(row);
    // The lots need the void's own id, so this runs after insertRow and before commit.
    voidLots(target, transId, outcome.TransID, point);
    // The outcome is filled only after commit. cardSerial and message are set only when the void
    // followed a replacement; otherwise message stays empty even though stored is true.
    transaction.commit();
    outcome.stored = true;
    outcome.linkedTransID = transId;
    outcome.wallet = after.AvailableAmount;
    outcome.points = after.LoyaltyPoint;
    if (target != serial) {
        outcome.cardSerial = target;
        outcome.message = kFollowedReplacement.arg(serial, target);
    }
    return outcome;
}

OperationOutcome OperationsService::adjust(const QString& cardSerial, Money wallet, Money points,
                                           const QString& reason, bool withoutExpiry) const
{
    if (auto refused = refusedByRole())
        return *refused;
    if (auto refused = refusedReason(reason))
        return *refused;
    // Wallet and points are signed, and at least one of them must be non-zero. Each must be
    // storable on its own before the card is read.
    if (wallet.isZero() && points.isZero())
        return refusal(kNothingToAdjust);
    if (!wallet.storable() || !points.storable())
        return refusal(kBeyondMax);
    TillWriteTurn turn(m_db, m_dialect.engine());
    TransactionGuard transaction(m_db, m_dialect);
    // The trimmed serial is used for the lock, the addition, the row and the lots alike, so they
    // all name the same card.
    const auto card = lockCard(cardSerial.trimmed());
    if (!card)
        return refusal(kCardGone);
    // Example: a card with 20 points and points -30 would end at -10, so it is refused.
    if (card->AvailableAmount + wallet < Money() || card->LoyaltyPoint + points < Money())
        return refusal(kWouldGoNegative);
    if (!storableSums(card->AvailableAmount, wallet) || !storableSums(card->LoyaltyPoint, points))
        return refusal(kBeyondMax);
    // An adjustment never touches the purchases total.
    const Card after = addToCard(cardSerial.trimmed(), wallet, points, Money());
    TransTabRow row;
    row.TransKind = int(TransKind::Adjustment);
    row.CardSerial = cardSerial.trimmed();
    row.Point = points;
    row.Amount = wallet;
    row.Reason = reason.trimmed();
    OperationOutcome outcome;
    outcome.TransID = insertRow(row);
    // Positive points open a new lot, with no last day when withoutExpiry. Zero or negative points
    // go to draw, so a wallet-only adjustment draws 0.
    if (points > Money())
        m_lots.addLot(row.CardSerial, outcome.TransID, points,
                      withoutExpiry ? std::nullopt : lastDayOfNewPoints(), withoutExpiry);
    else
        m_lots.draw(row.CardSerial, outcome.TransID, -points);
    transaction.commit();
    outcome.stored = true;
    outcome.wallet = after.AvailableAmount;
    outcome.points = after.LoyaltyPoint;
    return outcome;
}

OperationOutcome OperationsService::replaceCard(const QString& oldSerial, const QString& newSerial,
                                                const QString& reason) const
{
    if (auto refused = refusedByRole())
        return *refused;
    // Checks run in this order: role, new number, reason, text, sameness; the database is reached
    // only after all of them pass. The cleaned new number is compared with the trimmed old one.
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
    // Checked under the card's lock, so a replacement of this card committed meanwhile is seen and
    // a lost card is not replaced twice.
    if (card->Active == CardRepository::kLost)
        return refusal(kAlreadyLost);
    // Both number checks run inside the transaction that then inserts the new card.
    if (m_cards.numberTaken(to))
        return refusal(kSerialTaken.arg(to));
    if (m_cards.numberHasHistory(to))
        return refusal(kNewSerialHasHistory.arg(to));
    OperationOutcome outcome = moveBalances(*card, to, reason.trimmed());
    transaction.commit();
    return outcome;
}

// Runs inside replaceCard's transaction. It inserts the new card, empties the old one, marks it
// lost and fills the new one, then stores two mirrored rows. Example: 150 wallet and 80 points
// give -150/-80 on the old card and +150/+80 on the new one, each row naming the other card in
// PosReceiptNum.
OperationOutcome OperationsService::moveBalances(const Card& card, const QString& to,
                                                 const QString& reason) const
{
    const QString& from = card.CardSerial;
    // The holder's data and expiry rules go to the new card; its balances
    // arrive only through the rows below.
    m_cards.insertReplacement(from, to);
    addToCard(from, -card.AvailableAmount, -card.LoyaltyPoint, Money());
    m_cards.markLost(from);
    const Card after = addToCard(to, card.AvailableAmount, card.LoyaltyPoint, Money());
    TransTabRow out;
    out.TransKind = int(TransKind::TransferOut);
    out.CardSerial = from;
    out.Point = -card.LoyaltyPoint;
    out.Amount = -card.AvailableAmount;
    out.Reason = reason;
    out.PosReceiptNum = to;
    const qint64 outId = insertRow(out);
    // Copied from the out row so Reason and the other fields match; only the kind, card, signs,
    // link and the other card's number differ.
    TransTabRow in = out;
    in.TransKind = int(TransKind::TransferIn);
    in.CardSerial = to;
    in.Point = card.LoyaltyPoint;
    in.Amount = card.AvailableAmount;
    // The in row links to the out row when it is inserted. The out row's link waits for setLinked,
    // because the in row's id does not exist when the out row is stored.
    in.LinkedTransID = outId;
    in.PosReceiptNum = from;
    const qint64 inId = insertRow(in);
    m_transactions.setLinked(outId, inId);
    // The new card keeps the points' dates.
    m_lots.moveLots(from, to, outId, inId);
    OperationOutcome outcome;
    outcome.stored = true;
    // TransID is the new card's row and linkedTransID the old card's.
    outcome.TransID = inId;
    outcome.linkedTransID = outId;
    outcome.cardSerial = to;
    outcome.wallet = after.AvailableAmount;
    outcome.points = after.LoyaltyPoint;
    return outcome;
}

OperationOutcome OperationsService::deleteCard(qint64 cardId, Money shownWallet, Money shownPoints,
                                               const QString& reason) const
{
    // The write-off decision rests on the balances the user saw: with 0/0 no role or reason is
    // needed. Any non-zero balance requires an Admin or a Manager and a reason.
    const bool writesOff = !shownWallet.isZero() || !shownPoints.isZero();
    if (writesOff) {
        if (!canApprove(m_user.Role))
            return refusal(kWriteOffNotAllowed);
        if (auto refused = refusedReason(reason))
            return *refused;
    }
    TillWriteTurn turn(m_db, m_dialect.engine());
    TransactionGuard transaction(m_db, m_dialect);
    const auto card = m_cards.lockById(cardId);
    if (!card)
        return refusal(kCardGone);
    // A till may have moved the balances since they were shown and confirmed.
    if (card->AvailableAmount != shownWallet || card->LoyaltyPoint != shownPoints)
        return refusal(kBalancesChanged.arg(card->AvailableAmount.format(), card->LoyaltyPoint.format()));
    OperationOutcome outcome;
    if (writesOff) {
        TransTabRow row;
        row.TransKind = int(TransKind::WriteOff);
        row.CardSerial = card->CardSerial;
        row.Point = -card->LoyaltyPoint;
        row.Amount = -card->AvailableAmount;
        row.Reason = reason.trimmed();
        // The write-off is approved by the user who runs it and draws all the card's points from
        // its lots.
        outcome.TransID = insertRow(row, true);
        m_lots.draw(card->CardSerial, outcome.TransID, card->LoyaltyPoint);
    }
    // Only the card row goes; the TransTab rows, the write-off among them, stay.
    m_cards.removeRow(cardId);
    transaction.commit();
    outcome.stored = true;
    // TransID stays 0 when there was nothing to write off.
    outcome.cardSerial = card->CardSerial;
    return outcome;
}

} // namespace kavuro
