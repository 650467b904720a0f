#pragma once

#include "CardLookup.h"
#include "CashierLimits.h"
#include "CompanyRules.h"
#include "CurrentUser.h"
#include "DataAccess.h"
#include "Money.h"
#include "PointLotRepository.h"
#include "SqlDialect.h"
#include "TillMessage.h"
#include "TransactionRepository.h"

#include <QLocale>
#include <QSqlDatabase>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace kavuro {

// The identity of one till operation, made by the till before the operation
// is first sent and kept until it is known to be stored. An operation sent
// again under the same identity is looked up first, and the database's
// unique index refuses a second row of it: it is stored once.
struct OperationId
{
    QString id;              // a UUID; empty: the service makes one for this call
    bool sentBefore = false; // an earlier try of it ended without a known outcome

    static OperationId make();
};

// What the cashier typed on the points till, with the card it shows
// (none while the holder's name is empty).
struct PointsInput
{
    std::optional<CardInfo> card;
    QString purchase; // txtCompra
    QString points;   // txtAdd
    QString nip;      // txtNip
    QString receipt;  // txtRecibo
    OperationId operation;
    bool confirmed = false; // the cashier confirmed an amount above the company's limit
};

// What the cashier typed on the wallet till.
struct WalletInput
{
    std::optional<CardInfo> card;
    QString amount;  // txtAdd, always positive
    QString receipt; // txtRecibo
    OperationId operation;
    bool confirmed = false;
};

// The box a refusal sends the cashier back to.
enum class TillField
{
    None,
    Amount,
    Receipt
};

// The row one stored operation inserted.
struct StoredOperation
{
    qint64 TransID = 0; // the receipt number
    Money Point;        // signed
    Money SumAmount;    // purchase, or the signed wallet amount
    std::optional<Money> Amount;
    Card after; // the card's balances as this operation left them
};

struct TillResult
{
    enum class Status
    {
        Nothing,
        Refused,
        Stored,
        Unknown // the server could not be reached to tell whether it was stored
    };

    Status status = Status::Nothing;
    TillMessage message;
    TillField focus = TillField::None;
    bool emptyAmount = false;  // empty txtAdd
    bool zeroPurchase = false; // put "0" in txtCompra
    StoredOperation stored;
    // The card's balances read inside an operation refused there (another
    // till changed them since the card was shown).
    std::optional<Card> current;
    // Above the cashier's limit: stored nothing; asks for an approver.
    bool needsApproval = false;
    // Above the company's confirmation amount: stored nothing; the message
    // is the question to ask the cashier.
    bool needsConfirmation = false;

    bool isStored() const { return status == Status::Stored; }
    bool isRefused() const { return status == Status::Refused; }
    bool isUnknown() const { return status == Status::Unknown; }
};

// What a change of the purchase box means for the points box.
struct PurchaseChange
{
    enum class Kind
    {
        NotANumber,
        Zero,
        Positive,
        Negative
    };
    Kind kind = Kind::NotANumber;
    QString points; // the unrounded points text for a positive purchase
};

// The four till operations. Each is one database transaction: the card's
// balances change by an SQL addition and the TransTab row is inserted
// together; a debit is re-checked inside the transaction, so a balance
// never goes negative when another till spent it first. The receipt number
// is the key of the row this operation inserted. Database failures throw
// AppError after rolling back.
class TillService
{
public:
    TillService(const DataAccess& data, CompanyRules rules, CurrentUserInfo user, QLocale locale = QLocale());

    const CompanyRules& rules() const { return m_rules; }
    const QLocale& locale() const { return m_locale; }

    // A till amount as typed: "." and "," both separate the decimals (an
    // amount is never typed with group separators), under every locale.
    static std::optional<Decimal> parseAmount(const QString& text);
    // False for a text that looks like an amount and is beyond what a money
    // column holds: the amount boxes stop taking keystrokes there.
    static bool amountTypable(const QString& text);

    PurchaseChange purchaseChanged(const QString& purchaseText) const;

    // An operation above the cashier's limits is refused with needsApproval
    // unless an approver is given; the approver is recorded on the row. An
    // approver who is the user at the till is refused.
    TillResult award(const PointsInput& input, const std::optional<Approver>& approver = std::nullopt) const;
    TillResult redeem(const PointsInput& input, const std::optional<Approver>& approver = std::nullopt) const;
    TillResult load(const WalletInput& input, const std::optional<Approver>& approver = std::nullopt) const;
    TillResult pay(const WalletInput& input, const std::optional<Approver>& approver = std::nullopt) const;

    // The clock that dates the points given (the PC's unless set).
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // A card just read: points that lapsed before `today` leave it first (as
    // rows of their own), so the cashier sees and spends the true balance.
    // Updates the card's points; throws AppError.
    void expireLapsedPoints(CardInfo& card, const QDate& today) const;

    // The logged-in cashier's limits (none until set).
    void setLimits(const CashierLimits& limits) { m_limits = limits; }
    const CashierLimits& limits() const { return m_limits; }

private:
    using Debit = TransactionRepository::Debit;
    struct Change
    {
        QString serial;
        Money point;
        Money sumAmount;
        std::optional<Money> amount;
        QString receipt;
        Money cardSumAmount;
        Money cardWallet;
        Debit debit = Debit::None;
        // Whose rule the card must still pass when its balances change.
        TillKind till = TillKind::Points;
        std::optional<Approver> approver;
        Money typed; // the amount the cashier typed, judged against the confirmation amount
        bool confirmed = false;
        OperationId operation;
    };

    std::optional<TillResult> checkText1(const PointsInput& input, const std::optional<Decimal>& points,
                                         bool beyondLimit) const;
    std::optional<TillResult> checkWalletInput(const WalletInput& input) const;
    std::optional<TillResult> checkReceipt(const QString& receipt, TillField focus) const;
    TillResult beyondLimit() const;
    TillResult save(const Change& change) const;
    std::optional<TillResult> confirmationNeeded(const Change& change) const;
    // Stores the change once: sent again on a new session when the old one was
    // lost before its COMMIT, looked up when the answer to COMMIT was lost.
    TillResult storeOnce(const Change& change) const;
    TillResult write(const Change& change, bool& commitSent) const;
    // What became of an operation whose answer was lost, read on a new session.
    TillResult outcomeAfterLoss(const Change& change, const QString& storedMessage) const;
    std::optional<TillResult> storedBefore(const Change& change, const QString& message) const;
    // Why the change needs an approver; nullopt within the cashier's limits.
    std::optional<QString> beyondCashierLimit(const Change& change) const;
    qint64 insertRow(const Change& change) const;
    // The lot an operation's points make, or the draw its points take.
    void keepLots(const Change& change, qint64 transId, const PointExpiryRule& rule) const;

    QSqlDatabase m_db;
    const SqlDialect& m_dialect;
    CompanyRules m_rules;
    CurrentUserInfo m_user;
    QLocale m_locale;
    CashierLimits m_limits;
    TransactionRepository m_transactions;
    PointLotRepository m_lots;
    Clock m_clock;
    QString m_cashierName; // built once: every row carries it
};

} // namespace kavuro
