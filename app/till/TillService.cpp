/*
 * Checks and stores the till's operations on a card: awarding and redeeming points, and loading
 * and paying from the wallet. Each operation parses the typed text, refuses bad input with a
 * message, and builds a Change. save puts that Change through the large-amount confirmation and
 * the cashier's limits before storeOnce. storeOnce tags the change with an operation id, so a
 * write whose outcome was lost is looked up rather than stored twice, and it retries once when the
 * session is lost before COMMIT. write rereads the balances under lock, refuses shortfalls and
 * overflows, and then updates the card, inserts the row and keeps the point lots in one
 * transaction.
 */
#include "TillService.h"

#include "PointExpiry.h"
#include "Sql.h"
#include "TillWriteTurn.h"

#include <QRegularExpression>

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
const QString kNotConfirmedOnDisk =
    QStringLiteral("La operación se guardó, pero el disco no confirmó que quedara escrita. "
                   "Revise el disco del equipo antes de seguir.");
const QString kBeyondLimit = QStringLiteral("La cantidad es mayor que el máximo que se puede guardar (%1).");
const QString kBalanceLimit =
    QStringLiteral("El saldo de la tarjeta pasaría del máximo que se puede guardar (%1). No se guardó nada.");
const QString kNeedsApproval = QStringLiteral(
    "La cantidad pasa del límite de este cajero. Un Administrador o Gerente debe autorizar la operación.");
const QString kPointsNeedApproval = QStringLiteral(
    "Los puntos de la operación pasan del límite de este cajero. Un Administrador o Gerente debe autorizar "
    "la operación.");
const QString kBadReceipt =
    QStringLiteral(" El Campo- Concepto o No. De Recibo - tiene caracteres que no se pueden guardar");

const QString kConfirmAmount =
    QStringLiteral("¿Es correcta la cantidad %1? Pasa de %2, la cantidad que la empresa pide confirmar.");
const QString kStoredDespiteLoss =
    QStringLiteral("Se perdió la respuesta del servidor, pero la operación sí quedó guardada "
                   "(Recibo Num.: %1). No la repita.");
const QString kAlreadyStored =
    QStringLiteral("Esta operación ya estaba guardada (Recibo Num.: %1); no se guardó otra vez.");
const QString kNotStoredAfterLoss =
    QStringLiteral("Se perdió la conexión con el servidor y la operación no se guardó. Intente de nuevo.");
const QString kUnreachableNothingStored =
    QStringLiteral("No se pudo conectar con el servidor de base de datos. La operación no se guardó; "
                   "intente de nuevo cuando el servidor responda.");
const QString kOutcomeUnknown =
    QStringLiteral("No se pudo conectar con el servidor de base de datos y no se sabe todavía si la "
                   "operación se guardó. Cuando el servidor responda oprima Enter otra vez: si ya estaba "
                   "guardada se mostrará su recibo y no se guardará dos veces.");

// Nothing reached the server, so nothing was stored: this is a plain refusal with a warning icon,
// unlike unknownOutcome.
TillResult notStoredUnreachable()
{
    TillResult result;
    result.status = TillResult::Status::Refused;
    result.message = TillMessage{kUnreachableNothingStored, MessageIcon::Warning};
    return result;
}

// Used when the lookup of the operation id also fails to reach the server. The status is neither
// Stored nor Refused, and the message asks the cashier to press Enter again once the server
// answers.
TillResult unknownOutcome()
{
    TillResult result;
    result.status = TillResult::Status::Unknown;
    result.message = TillMessage{kOutcomeUnknown, MessageIcon::Warning};
    return result;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A sign, digits, and at most one decimal point or comma followed by digits.
bool hasAmountShape(QStringView text)
{
    // Each part is optional and taken in order, and the text fits only when the parts reach its
    // end. "+3,50" ends at 5 of 5 and fits; "1.2.3" stops at the second point, at 3 of 5, and does
    // not fit. Empty text also fits.
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    while (i < text.size() && isAsciiDigit(text[i]))
        ++i;
    if (i < text.size() && (text[i] == u'.' || text[i] == u','))
        ++i;
    while (i < text.size() && isAsciiDigit(text[i]))
        ++i;
    return i == text.size();
}

TillResult refusal(const TillMessage& message, TillField focus = TillField::None)
{
    TillResult result;
    result.status = TillResult::Status::Refused;
    result.message = message;
    result.focus = focus;
    return result;
}

// A shortfall against the balance: focus goes to the amount, and emptyAmount asks for that box to
// be emptied.
TillResult notEnough(const QString& text)
{
    TillResult result = refusal(TillMessage::information(text), TillField::Amount);
    result.emptyAmount = true;
    return result;
}

// The rule of the till's lookup the card must still pass when its balances change.
TransactionRepository::CardRule cardRuleOf(TillKind till)
{
    // Points operations need the card Active, while wallet operations need it only NotBlocked.
    // Both lockBalance and addToBalance are given this rule.
    return till == TillKind::Points ? TransactionRepository::CardRule::Active
                                    : TransactionRepository::CardRule::NotBlocked;
}

} // namespace

OperationId OperationId::make()
{
    return {QUuid::createUuid().toString(QUuid::WithoutBraces), false};
}

TillService::TillService(const DataAccess& data, CompanyRules rules, CurrentUserInfo user, QLocale locale)
    : m_db(data.main()), m_dialect(data.dialect()), m_rules(std::move(rules)), m_user(std::move(user)),
      m_locale(std::move(locale)), m_transactions(m_db, m_dialect), m_lots(m_db, m_dialect),
      m_cashierName(m_user.FirstName + u' ' + m_user.LastName)
{
}

std::optional<Decimal> TillService::parseAmount(const QString& text)
{
    // The text is trimmed, checked for shape, then made into C-locale text. The comma becomes a
    // point, and a bare leading point gets a 0 after any sign, so "-,5" becomes "-0.5". Text of
    // the wrong shape gives nullopt; Decimal::parse decides the rest.
    QString t = text.trimmed();
    if (!hasAmountShape(t))
        return std::nullopt;
    t.replace(u',', u'.');
    const qsizetype digits = (t.startsWith(u'-') || t.startsWith(u'+')) ? 1 : 0;
    if (t.mid(digits).startsWith(u'.'))
        t.insert(digits, u'0'); // ".5" is 0.5
    return Decimal::parse(t, QLocale::c());
}

bool TillService::amountTypable(const QString& text)
{
    if (!hasAmountShape(text.trimmed()))
        return true; // not an amount: the box's own check empties it
    // Text of amount shape that does not parse counts as typable only when it holds no digits, as
    // "-" or "." do. Digits that Decimal cannot hold are taken as too large. A parsed amount must
    // also be storable once it is made into Money.
    const auto amount = parseAmount(text);
    if (!amount)
        return text.trimmed().remove(QRegularExpression(QStringLiteral("[^0-9]"))).isEmpty();
    return Money::fromDecimal(*amount).storable();
}

PurchaseChange TillService::purchaseChanged(const QString& purchaseText) const
{
    // Unparsable text returns the change as default-constructed. Only a positive purchase gets
    // points: PointAddPer percent of it, formatted in the till's locale, or empty when percentOf
    // gives none.
    PurchaseChange change;
    const auto typed = parseAmount(purchaseText);
    if (!typed)
        return change;
    // Rounded to hundredths as it is stored; the points follow from that.
    const Money purchase = Money::fromDecimal(*typed);
    if (purchase.isZero()) {
        change.kind = PurchaseChange::Kind::Zero;
    } else if (purchase.isNegative()) {
        change.kind = PurchaseChange::Kind::Negative;
    } else {
        change.kind = PurchaseChange::Kind::Positive;
        const auto points = purchase.percentOf(m_rules.PointAddPer);
        change.points = points ? points->toLocaleString(m_locale) : QString();
    }
    return change;
}

std::optional<TillResult> TillService::checkText1(const PointsInput& input,
                                                  const std::optional<Decimal>& points, bool overLimit) const
{
    // The checks run in this order, so the first one that fails names the refusal: card, the
    // caller's overLimit, missing points, unstorable, not above zero, NIP, receipt present,
    // receipt text. When the points did not parse, amountTypable tells an empty or partial entry
    // from one too large to hold.
    if (!input.card)
        return refusal(TillMessage::information(kPresentCard));
    if (overLimit)
        return beyondLimit();
    if (!points)
        return amountTypable(input.points)
                   ? refusal(TillMessage::information(kEnterAmount), TillField::Amount)
                   : beyondLimit();
    if (!Money::fromDecimal(*points).storable())
        return beyondLimit();
    // Judged as stored, with two decimals: 0.004 would store a row of 0.00.
    if (Money::fromDecimal(*points) <= Money())
        return refusal(TillMessage::information(kAboveZero), TillField::Amount);
    // Only the points checks ask for the NIP; checkWalletInput has no such check.
    if (m_rules.nipRequired() && input.nip.isEmpty())
        return refusal(TillMessage::plain(kNipRequired));
    if (m_rules.receiptRequired() && input.receipt.isEmpty())
        return refusal(TillMessage::plain(kReceiptRequired));
    return checkReceipt(input.receipt, TillField::None);
}

std::optional<TillResult> TillService::checkWalletInput(const WalletInput& input) const
{
    // Follows checkText1's order without the NIP. Refusals about the receipt put focus on the
    // receipt field rather than on none.
    if (!input.card)
        return refusal(TillMessage::information(kPresentCard));
    const auto amount = parseAmount(input.amount);
    if (!amount)
        return amountTypable(input.amount)
                   ? refusal(TillMessage::information(kEnterAmount), TillField::Amount)
                   : beyondLimit();
    if (!Money::fromDecimal(*amount).storable())
        return beyondLimit();
    // Judged as shown with two decimals, so 0.004 is refused.
    if (Money::fromDecimal(*amount) <= Money())
        return refusal(TillMessage::information(kAboveZero), TillField::Amount);
    if (m_rules.receiptRequired() && input.receipt.isEmpty())
        return refusal(TillMessage::plain(kReceiptRequired), TillField::Receipt);
    return checkReceipt(input.receipt, TillField::Receipt);
}

std::optional<TillResult> TillService::checkReceipt(const QString& receipt, TillField focus) const
{
    if (isStorableText(receipt))
        return std::nullopt;
    return refusal(TillMessage::information(kBadReceipt), focus);
}

TillResult TillService::beyondLimit() const
{
    return refusal(TillMessage::information(kBeyondLimit.arg(Money::max().format(m_locale))),
                   TillField::Amount);
}

TillResult TillService::award(const PointsInput& input, const std::optional<Approver>& approver) const
{
    // Only a purchase above 0 earns points; a negative one would take money off the purchase total.
    const auto typed = parseAmount(input.purchase);
    // A purchase that does not parse, or is zero or negative, returns a default TillResult and
    // stores nothing.
    if (!typed || Money::fromDecimal(*typed) <= Money())
        return {};
    const Money purchase = Money::fromDecimal(*typed);
    // The points are always those of the purchase, whatever the points box holds.
    const auto points = purchase.percentOf(m_rules.PointAddPer);
    // overLimit covers a purchase too large to store, or one whose points percentOf cannot give.
    // checkText1 then refuses it as beyond the limit, after checking only the card.
    if (auto refused = checkText1(input, points, !purchase.storable() || !points))
        return *refused;
    Change change;
    change.serial = input.card->CardSerial;
    change.point = Money::fromDecimal(*points);
    change.sumAmount = purchase;
    change.receipt = input.receipt;
    change.cardSumAmount = purchase;
    change.approver = approver;
    // typed is the purchase, not the points, so the large-amount confirmation is judged on the
    // money.
    change.typed = purchase;
    change.confirmed = input.confirmed;
    change.operation = input.operation;
    return save(change);
}

TillResult TillService::redeem(const PointsInput& input, const std::optional<Approver>& approver) const
{
    const auto purchase = parseAmount(input.purchase);
    // The purchase box must read zero once it is made into Money, so "0.004" passes. Empty text or
    // any other amount is refused with zeroPurchase set.
    if (!purchase || !Money::fromDecimal(*purchase).isZero()) {
        TillResult result = refusal(TillMessage::information(kRedeemNeedsZero));
        result.zeroPurchase = true;
        return result;
    }
    const auto typed = parseAmount(input.points);
    if (auto refused = checkText1(input, typed, false))
        return *refused;
    const Money wanted = Money::fromDecimal(*typed);
    // Checked against the balance the till showed. write checks again under the lock, since
    // another till may have spent the points first.
    if (wanted > input.card->LoyaltyPoint)
        return notEnough(kNotEnoughPoints);
    Change change;
    change.serial = input.card->CardSerial;
    // Stored as a negative point change with Debit::Points, so write tests for a shortfall and
    // keepLots draws from the lots.
    change.point = -wanted;
    change.receipt = input.receipt;
    change.debit = Debit::Points;
    change.approver = approver;
    change.typed = wanted;
    change.confirmed = input.confirmed;
    change.operation = input.operation;
    return save(change);
}

TillResult TillService::load(const WalletInput& input, const std::optional<Approver>& approver) const
{
    if (auto refused = checkWalletInput(input))
        return *refused;
    // checkWalletInput has passed, so the amount parses and the dereference holds.
    const Money amount = Money::fromDecimal(*parseAmount(input.amount));
    // A load earns points just as a purchase does. If percentOf gives none, or a value that cannot
    // be stored, the load is refused as beyond the limit.
    const auto points = amount.percentOf(m_rules.PointAddPer);
    if (!points || !Money::fromDecimal(*points).storable())
        return beyondLimit();
    Change change;
    change.serial = input.card->CardSerial;
    change.point = Money::fromDecimal(*points);
    change.sumAmount = amount;
    change.amount = amount;
    change.receipt = input.receipt;
    change.cardSumAmount = amount;
    change.cardWallet = amount;
    change.till = TillKind::Wallet;
    change.approver = approver;
    change.typed = amount;
    change.confirmed = input.confirmed;
    change.operation = input.operation;
    return save(change);
}

TillResult TillService::pay(const WalletInput& input, const std::optional<Approver>& approver) const
{
    if (auto refused = checkWalletInput(input))
        return *refused;
    const Money wanted = Money::fromDecimal(*parseAmount(input.amount));
    // Checked against the wallet balance shown; write repeats the test on the locked balance.
    if (wanted > input.card->AvailableAmount)
        return notEnough(kNotEnoughBalance);
    // A payment is a negative amount with no points, so keepLots leaves the lots untouched.
    const Money amount = -wanted;
    Change change;
    change.serial = input.card->CardSerial;
    change.sumAmount = amount;
    change.amount = amount;
    change.receipt = input.receipt;
    change.cardWallet = amount;
    change.debit = Debit::Wallet;
    change.till = TillKind::Wallet;
    change.approver = approver;
    change.typed = wanted;
    change.confirmed = input.confirmed;
    change.operation = input.operation;
    return save(change);
}

std::optional<QString> TillService::beyondCashierLimit(const Change& change) const
{
    // Wallet money against MaxValor; the points of every operation, a load's included, against MaxPuntos.
    if (change.amount && !m_limits.valueAllowed(*change.amount))
        return kNeedsApproval;
    if (!m_limits.pointsAllowed(change.point))
        return kPointsNeedApproval;
    return std::nullopt;
}

TillResult TillService::save(const Change& change) const
{
    // The confirmation comes first, so a large amount is confirmed before any approver is asked
    // for. A given approver must pass approvesFor against the cashier's UserId, and with an
    // approver the cashier's limits are not checked. needsApproval tells the caller to ask for an
    // approver.
    if (auto question = confirmationNeeded(change))
        return *question;
    if (change.approver && !approvesFor(*change.approver, m_user.UserId))
        return refusal(TillMessage::information(ownApprovalRefused()), TillField::Amount);
    if (const auto beyond = change.approver ? std::nullopt : beyondCashierLimit(change)) {
        TillResult result = refusal(TillMessage::information(*beyond), TillField::Amount);
        result.needsApproval = true;
        return result;
    }
    return storeOnce(change);
}

std::optional<TillResult> TillService::confirmationNeeded(const Change& change) const
{
    // Asked only for an unconfirmed typed amount strictly above confirmAbove. With 5,000.00 set,
    // 5,000.00 goes through and 5,000.01 asks.
    if (change.confirmed || change.typed <= m_rules.confirmAbove())
        return std::nullopt;
    TillResult result;
    result.message = TillMessage{
        kConfirmAmount.arg(change.typed.format(m_locale), m_rules.confirmAbove().format(m_locale)),
        MessageIcon::Question};
    result.focus = TillField::Amount;
    result.needsConfirmation = true;
    return result;
}

TillResult TillService::storeOnce(const Change& given) const
{
    Change change = given;
    // A change without an id gets one here, so every write carries an OperationID that a later
    // lookup can find.
    if (change.operation.id.isEmpty())
        change.operation = OperationId::make();
    // Sent before without a known outcome: it may be stored already, and a
    // refusal judged on the balances it left must not hide that.
    if (change.operation.sentBefore) {
        // A change sent before is looked up first. If it is found, its receipt is returned and
        // nothing is written again.
        try {
            if (auto stored = storedBefore(change, kAlreadyStored))
                return *stored;
        } catch (const AppError& e) {
            // Only a lost server or session becomes an unknown outcome; other errors go on to the
            // caller.
            if (e.number() != kServerUnreachableError && e.number() != kSessionLostError)
                throw;
            return unknownOutcome();
        }
    }
    for (int attempt = 0;; ++attempt) {
        // Reset on each attempt. write sets it just before COMMIT, which tells a loss that may
        // have stored the change from one that cannot have.
        bool commitSent = false;
        try {
            return retryAfterFullDisk(m_db, m_dialect.engine(), [&] { return write(change, commitSent); });
        } catch (const AppError& e) {
            // A repeated operation is looked up by its id and reported with the already-stored
            // message.
            if (TransactionRepository::isRepeatedOperation(e))
                return outcomeAfterLoss(change, kAlreadyStored);
            if (e.number() != kSessionLostError && e.number() != kServerUnreachableError)
                throw;
            if (commitSent)
                return outcomeAfterLoss(change, kStoredDespiteLoss);
            // Lost before COMMIT went out: the server rolled it back, so it
            // goes again, once, on the session opened since.
            if (e.number() == kServerUnreachableError || attempt > 0)
                return notStoredUnreachable();
        }
    }
}

TillResult TillService::outcomeAfterLoss(const Change& change, const QString& storedMessage) const
{
    // Settles a lost write by looking up its operation id. Found means Stored with the given
    // message, and not found means a refusal saying nothing was stored. A lookup cut off again
    // means the outcome is still unknown.
    try {
        if (auto stored = storedBefore(change, storedMessage))
            return *stored;
        return refusal(TillMessage::information(kNotStoredAfterLoss), TillField::Amount);
    } catch (const AppError& e) {
        if (e.number() != kServerUnreachableError && e.number() != kSessionLostError)
            throw;
        return unknownOutcome();
    }
}

std::optional<TillResult> TillService::storedBefore(const Change& change, const QString& message) const
{
    const auto found = m_transactions.findOperation(change.operation.id);
    if (!found)
        return std::nullopt;
    TillResult result;
    result.status = TillResult::Status::Stored;
    result.message = TillMessage{message.arg(found->row.TransID), MessageIcon::Information};
    result.stored.TransID = found->row.TransID;
    // Point and SumAmount may be null on the row and are shown as zero; Amount is taken as it is.
    result.stored.Point = found->row.Point.value_or(Money());
    result.stored.SumAmount = found->row.SumAmount.value_or(Money());
    result.stored.Amount = found->row.Amount;
    // As the card stands now: another till may have changed it since.
    result.stored.after = found->card;
    return result;
}

TillResult TillService::write(const Change& change, bool& commitSent) const
{
    // The disk is waited for after the next till has its turn (see handOn below).
    TillWriteTurn turn(m_db, m_dialect.engine(), TillWriteTurn::Flush::AfterTurn);
    // The write turn is taken before the transaction opens, and handOn is called only after the
    // commit.
    TransactionGuard transaction(m_db, m_dialect);
    // Read under the write lock, so what is judged here is what the update changes.
    const auto locked = m_transactions.lockBalance(change.serial, cardRuleOf(change.till));
    if (!locked)
        return refusal(TillMessage::information(kCardGone));
    // Replaced or blocked since the till showed it.
    if (!locked->usable)
        return refusal(TillMessage::information(CardLookup::stateRefusal(change.till)));
    const Card* current = &locked->card;
    TillResult refused;
    // Only debits can fall short. With 50 points on the card, redeeming 60 gives 50 + -60 = -10,
    // which is below 0 and refused.
    const bool pointsShort = change.debit == Debit::Points && current->LoyaltyPoint + change.point < Money();
    const bool walletShort =
        change.debit == Debit::Wallet && current->AvailableAmount + change.cardWallet < Money();
    if (pointsShort || walletShort) {
        // Another till spent the balance first.
        refused = notEnough(pointsShort ? kNotEnoughPoints : kNotEnoughBalance);
    } else if (!Money::storableSum(current->SumAmount, change.cardSumAmount) ||
               !Money::storableSum(current->LoyaltyPoint, change.point) ||
               !Money::storableSum(current->AvailableAmount, change.cardWallet)) {
        // Refused when any running total would pass Money::max with the change added: the purchase
        // sum, the points or the wallet.
        refused = refusal(TillMessage::information(kBalanceLimit.arg(Money::max().format(m_locale))),
                          TillField::Amount);
    }
    if (refused.isRefused()) {
        refused.current = *current;
        return refused;
    }
    const auto after = m_transactions.addToBalance(
        change.serial,
        Card{.AvailableAmount = change.cardWallet, .LoyaltyPoint = change.point,
             .SumAmount = change.cardSumAmount},
        change.debit, cardRuleOf(change.till));
    // When addToBalance gives back no balances, the change is refused with the same message as an
    // unusable card.
    if (!after)
        return refusal(TillMessage::information(CardLookup::stateRefusal(change.till)));
    TillResult result;
    result.stored.TransID = insertRow(change);
    keepLots(change, result.stored.TransID, locked->expiry);
    // Set before the commit: a connection lost during COMMIT may still have stored the change, so
    // storeOnce looks it up instead of writing again.
    commitSent = true;
    transaction.commit();
    // Stored only once it is on disk; a disk that fails then cannot undo it.
    if (!turn.handOn())
        result.message = TillMessage{kNotConfirmedOnDisk, MessageIcon::Warning};
    result.status = TillResult::Status::Stored;
    result.stored.Point = change.point;
    result.stored.SumAmount = change.sumAmount;
    result.stored.Amount = change.amount;
    result.stored.after = *after;
    return result;
}

qint64 TillService::insertRow(const Change& change) const
{
    TransTabRow row;
    row.RetailerNum = m_user.Branch;
    row.CardSerial = change.serial;
    row.Point = change.point;
    row.SumAmount = change.sumAmount;
    row.Amount = change.amount;
    row.PosReceiptNum = change.receipt;
    row.Cashier = m_cashierName;
    row.CashierID = m_user.UserId;
    row.OperationID = change.operation.id;
    return m_transactions.insertTillRow(row, change.approver);
}

void TillService::keepLots(const Change& change, qint64 transId, const PointExpiryRule& rule) const
{
    // Earned points open a lot whose last day the card's expiry rule sets from today, taken from
    // m_clock when one is set. Spent points are drawn from the lots. A change of zero points, as
    // in a payment, touches neither.
    if (change.point > Money()) {
        const QDate today = m_clock ? m_clock().date() : QDate::currentDate();
        m_lots.addLot(change.serial, transId, change.point, rule.lastDayFor(today));
    } else if (change.point < Money()) {
        m_lots.draw(change.serial, transId, -change.point);
    }
}

void TillService::expireLapsedPoints(CardInfo& card, const QDate& today) const
{
    if (!card.PointsLapsed)
        return;
    // The card's lapse is applied through PointExpiry under retryAfterFullDisk. The shown points
    // are replaced only when it returns a count, and the flag is cleared once it returns, so a
    // second call does nothing. An exception leaves the flag set.
    const PointExpiry::CardOutcome outcome = retryAfterFullDisk(
        m_db, m_dialect.engine(), [&] { return PointExpiry({m_db, m_dialect}, m_user).expireCard(card.CardSerial, today); });
    if (outcome.points)
        card.LoyaltyPoint = *outcome.points;
    card.PointsLapsed = false;
}

} // namespace kavuro
