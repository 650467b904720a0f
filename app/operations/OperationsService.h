#pragma once

#include "LoginService.h"
#include "Money.h"
#include "SqlDialect.h"

#include <QSqlDatabase>
#include <QString>

namespace kavuro {

// What a void, an adjustment or a replacement ended in. A refusal stored
// nothing and carries the Spanish message to show.
struct OperationOutcome
{
    bool stored = false;
    QString message;
    qint64 TransID = 0;       // the row stored (the void, the adjustment, the row on the new card)
    qint64 linkedTransID = 0; // the voided row, or the row on the old card
    QString cardSerial;       // a replacement's new card
    Money wallet;             // the card's balances as the operation left them
    Money points;
};

// Balance changes that are not sales: voids, manual adjustments and the
// replacement of a lost card. Each is one transaction in which the card's
// balances change by SQL additions and the TransTab rows saying who, when
// and why are inserted; balances are read under the write lock and never
// left below zero. Only an Admin or a Manager may run them. Database
// failures throw AppError after rolling back.
class OperationsService
{
public:
    OperationsService(QSqlDatabase db, const SqlDialect& dialect, CurrentUserInfo user);

    // Stores one reversing row linked to `transId`; a row is voided at most once.
    OperationOutcome voidOperation(qint64 transId, const QString& reason) const;
    // Adds (or, when negative, takes) wallet money and points.
    OperationOutcome adjust(const QString& cardSerial, Money wallet, Money points,
                            const QString& reason) const;
    // Moves both balances of `oldSerial` to a new card of the same holder and
    // marks the old one lost ("Perdida") so the tills refuse it.
    OperationOutcome replaceCard(const QString& oldSerial, const QString& newSerial,
                                 const QString& reason) const;

private:
    struct Balances
    {
        Money wallet;
        Money points;
        Money purchases;
        int active = 0; // Card.Active as read under the lock
    };
    struct NewRow
    {
        int kind = 0;
        QString serial;
        Money point;
        Money sumAmount;
        std::optional<Money> amount; // Null on a points-only row
        qint64 linked = 0;
        QString reason;
        QString receipt;
    };

    std::optional<OperationOutcome> refusedByRole() const;
    std::optional<Balances> lockCard(const QString& serial) const;
    Balances addToCard(const QString& serial, Money wallet, Money points, Money purchases) const;
    qint64 insertRow(const NewRow& row) const;
    bool alreadyVoided(qint64 transId) const;
    OperationOutcome voidLocked(qint64 transId, const QString& reason) const;

    QSqlDatabase m_db;
    const SqlDialect& m_dialect;
    CurrentUserInfo m_user;
};

} // namespace kavuro
