#pragma once

#include "CardRepository.h"
#include "CurrentUser.h"
#include "DataAccess.h"
#include "Money.h"
#include "PointLotRepository.h"
#include "TransactionRepository.h"

#include <QDate>
#include <QString>
#include <optional>

namespace kavuro {

// Points past their last day leave the card as rows of their own (kind
// "Vencimiento", one per last day, the day in the reason), written with the
// draws on the lots and the card's balance in one transaction. Points are
// usable through their last day and lapse when the next one begins. A card
// read by a till while the office run reaches it expires once: the card is
// locked (the file engine's write turn, the server's row lock) before its
// lots are read. Throws AppError after rolling back.
class PointExpiry
{
public:
    PointExpiry(const DataAccess& data, CurrentUserInfo user);

    struct CardOutcome
    {
        Money expired;                // 0 when nothing lapsed
        std::optional<Money> points;  // the card's points after; nullopt when there is no such card
    };
    // Expires what lapsed on the card before `today`.
    CardOutcome expireCard(const QString& serial, const QDate& today) const;

    struct RunOutcome
    {
        int cards = 0;
        Money points;
    };
    // Every card with lapsed points, one short transaction each.
    RunOutcome expireAll(const QDate& today) const;
    // The office's run of the day: runs expireAll unless it already ran on
    // `today` (on any PC); nullopt when it had.
    std::optional<RunOutcome> runOncePerDay(const QDate& today) const;

    // The row's reason: "Vencimiento de puntos al 31/01/2027".
    static QString reasonFor(const QDate& lastDay);
    // What the office run ended in, for its message.
    static QString summary(const RunOutcome& outcome);

private:
    bool claimDay(const QDate& today) const;

    DataAccess m_data;
    CurrentUserInfo m_user;
    CardRepository m_cards;
    TransactionRepository m_transactions;
    PointLotRepository m_lots;
};

} // namespace kavuro
