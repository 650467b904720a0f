#pragma once

#include "CompanyRules.h"
#include "DataAccess.h"
#include "Money.h"
#include "TillMessage.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>
#include <optional>

namespace kavuro {

struct Card;

// Which till judges the card: the points till looks at Active, the wallet
// till at Boletin.
enum class TillKind
{
    Points,
    Wallet
};

// A card as the till shows it.
struct CardInfo
{
    QString CardSerial;
    QString FirstName;
    QString LastName;
    Money SumAmount;
    Money LoyaltyPoint;
    Money AvailableAmount;
    QDateTime LastVisited;
    QDate ExpDate;
    // Points past their last day are still on the card (TillService::expireLapsedPoints).
    bool PointsLapsed = false;

    QString holderName() const { return FirstName + u' ' + LastName; }
};

// What a lookup ended in. Refused lookups carry the message to show; only
// `Shown` carries a card.
struct LookupResult
{
    enum class Outcome
    {
        Shown,
        NotFound,
        WrongNip,
        Expired,
        Inactive,
        Blacklisted
    };

    Outcome outcome = Outcome::NotFound;
    std::optional<CardInfo> card;
    TillMessage message;

    bool shown() const { return outcome == Outcome::Shown; }
};

// Finds a card by the number a reader or a cashier typed and judges NIP,
// expiry and status for one till. A database failure throws AppError, so no
// card is ever shown that was not read.
class CardLookup
{
public:
    CardLookup(QSqlDatabase db, CompanyRules rules, TillKind kind);
    CardLookup(const DataAccess& data, CompanyRules rules, TillKind kind)
        : CardLookup(data.main(), std::move(rules), kind)
    {
    }

    // The number looked up for a typed text: apostrophes become "-", blanks
    // around it go.
    static QString cleanCardNumber(const QString& typed);

    // What a till says of a card its status refuses (Active for the points
    // till, Boletin for the wallet till).
    static QString stateRefusal(TillKind kind);

    // `typedNip` is only judged when the company uses NIPs.
    LookupResult findCard(const QString& typedNumber, const QString& typedNip,
                          const QDate& today = QDate::currentDate()) const;

private:
    std::optional<Card> read(const QString& number, const QDate& today) const;
    LookupResult judge(const Card& stored, const QString& typedNip, const QDate& today) const;
    bool nipMatches(const QString& storedNip, const QString& typedNip) const;

    QSqlDatabase m_db;
    CompanyRules m_rules;
    TillKind m_kind;
};

} // namespace kavuro
