#pragma once

#include "CardRepository.h"
#include "CurrentUser.h"
#include "DataAccess.h"
#include "Money.h"
#include "PointLotRepository.h"
#include "SqlDialect.h"
#include "TransactionRepository.h"

#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace kavuro {

// What a void, an adjustment, a replacement or a card's deletion ended in.
// A refusal stored nothing and carries the Spanish message to show.
struct OperationOutcome
{
    bool stored = false;
    // A refusal's reason; on a stored void that followed a replacement, what it did.
    QString message;
    qint64 TransID = 0;       // the row stored (the void, the adjustment, the row on the new card)
    qint64 linkedTransID = 0; // the voided row, or the row on the old card
    // A replacement's new card; the card a void reached when it followed a
    // replacement; a deleted card's number.
    QString cardSerial;
    Money wallet; // the card's balances as the operation left them
    Money points;
};

// Balance changes that are not sales: voids, manual adjustments, the
// replacement of a lost card and the write-off of a deleted card. Each is
// one transaction in which the card's balances change by SQL additions and
// the TransTab rows saying who, when and why are inserted; balances are read
// under the write lock and never left below zero. Only an Admin or a Manager
// may run them (deleting a card without balances excepted). Database
// failures throw AppError after rolling back.
class OperationsService
{
public:
    OperationsService(const DataAccess& data, CurrentUserInfo user);

    // Why a user who may not approve cannot delete a card with a balance.
    static QString writeOffNotAllowedMessage();

    // Stores one reversing row linked to `transId`; a row is voided at most once.
    OperationOutcome voidOperation(qint64 transId, const QString& reason) const;
    // Adds (or, when negative, takes) wallet money and points. Points added
    // expire under the company's rule of the day unless `withoutExpiry`.
    OperationOutcome adjust(const QString& cardSerial, Money wallet, Money points, const QString& reason,
                            bool withoutExpiry = false) const;
    // Moves both balances of `oldSerial` to a new card of the same holder and
    // marks the old one lost ("Perdida") so the tills refuse it. The new
    // number is taken as the till reads it; one that matches another card or
    // carries a deleted card's rows is refused.
    OperationOutcome replaceCard(const QString& oldSerial, const QString& newSerial,
                                 const QString& reason) const;
    // Deletes card `cardId` (its rows stay). `shownWallet` and `shownPoints`
    // are the balances the user confirmed; when the card holds other ones
    // nothing is deleted. A card with a balance is deleted only by an Admin
    // or a Manager with a reason: a write-off row takes both balances to 0 in
    // the same transaction, so the rows still sum to what the cards hold.
    OperationOutcome deleteCard(qint64 cardId, Money shownWallet, Money shownPoints,
                                const QString& reason) const;

    // The clock that dates the points given (the PC's unless set).
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    std::optional<OperationOutcome> refusedByRole() const;
    // The last day of points given now, under the rule as it is (read after the card's lock).
    std::optional<QDate> lastDayOfNewPoints() const;
    // What a void does to the lots: takes back a credit, gives back a debit.
    void voidLots(const QString& target, qint64 voidedId, qint64 voidId, Money point) const;
    // The card's balances and Active, locked (CardSerial, SumAmount,
    // LoyaltyPoint, AvailableAmount, Active).
    std::optional<Card> lockCard(const QString& serial) const;
    // The card that received the balances of `serial` through the
    // replacements stored after row `transId` (itself when none).
    QString holderAfter(const QString& serial, qint64 transId) const;
    // The card that holds the balances of `serial` as of row `transId`, locked.
    std::optional<Card> lockHolder(const QString& serial, qint64 transId) const;
    QString userName() const;
    // The card's balances as the addition left them; throws when the card is gone.
    Card addToCard(const QString& serial, Money wallet, Money points, Money purchases) const;
    // A row by the user running the service, approved by them when `approvedByUser`.
    qint64 insertRow(TransTabRow row, bool approvedByUser = false) const;
    OperationOutcome voidLocked(qint64 transId, const QString& reason) const;
    OperationOutcome moveBalances(const Card& card, const QString& to, const QString& reason) const;

    QSqlDatabase m_db;
    const SqlDialect& m_dialect;
    CurrentUserInfo m_user;
    CardRepository m_cards;
    TransactionRepository m_transactions;
    PointLotRepository m_lots;
    Clock m_clock;
};

} // namespace kavuro
