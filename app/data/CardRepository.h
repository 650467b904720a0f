#pragma once

#include "DataAccess.h"
#include "Money.h"
#include "SqlDialect.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kavuro {

// One row of Card. Row fields carry the column names; a read fills the
// columns it selects. Codes read as Null (or as something that is no number)
// are empty.
struct Card
{
    std::optional<qint64> ID; // empty until the row is stored
    QString CardSerial;
    QString CustomerNum; // the NIP's hash, never a clear NIP
    QString FirstName;
    QString LastName;
    QString Phone1;
    QString Age;
    QString Address;
    QString Postal;
    QString City;
    QString State;
    QString County;
    QString Email;
    QString pic;
    Money AvailableAmount;
    Money LoyaltyPoint;
    Money SumAmount;
    QDateTime IssueDate;
    QDateTime LastVisited;
    std::optional<int> Active;
    std::optional<bool> Boletin;
    std::optional<int> ExpMode;
    std::optional<int> ExpValue;
    QDateTime ExpDate;
    // Read by the till's lookup only: lots of points past their last day remain.
    bool PointsLapsed = false;
    // Promotional mail: the holder's consent, when and by whom it was last
    // recorded, the random token an unsubscribe request names the card by,
    // and the day the address bounced permanently (empty: it did not).
    bool PromoConsent = false;
    QDateTime PromoConsentDate;
    QString PromoConsentBy;
    QString UnsubscribeToken;
    QDateTime EmailBounced;
    // Set when the holder's data was erased: the card and its rows stay.
    QDateTime Anonymised;
};

// The three status lists of the card holder list.
enum class CardList
{
    Valid,
    Expired,
    Blocked
};

// What the card holder list shows: one status list as of a day or, without a
// status, the cards whose number starts with what was typed (any status).
struct CardListFilter
{
    std::optional<CardList> status;
    QDate today;
    QString typed;
    // Only the holders who accept promotional mail (true) or who do not (false).
    std::optional<bool> promotions;

    static CardListFilter of(CardList which, const QDate& today) { return {which, today, {}, {}}; }
    static CardListFilter search(const QString& typed) { return {std::nullopt, {}, typed, {}}; }
};

// Table Card: the till's read of a card and the card holder screens' rows.
// The till's balance writes go with its rows (TransactionRepository). Every method throws
// AppError when the database fails.
class CardRepository
{
public:
    CardRepository(QSqlDatabase db, const SqlDialect& dialect) : m_db(std::move(db)), m_dialect(&dialect) {}
    explicit CardRepository(const DataAccess& data) : CardRepository(data.main(), data.dialect()) {}

    // The number a card reader or a cashier typed: apostrophes become "-",
    // blanks around it go.
    static QString cleanCardNumber(const QString& typed);
    // A new unsubscribe token: random, 32 hexadecimal digits.
    static QString newUnsubscribeToken();

    // The columns the till judges a card by (number, NIP, names, balances,
    // last visit, expiry, Active, Boletin), through a statement kept prepared
    // for the connection. Needs no dialect: the till holds only the connection.
    // PointsLapsed says whether points lapsed before `today` are still on it.
    static std::optional<Card> findForTill(const QSqlDatabase& db, const QString& serial,
                                           const QDate& today = QDate::currentDate());
    std::optional<Card> findById(qint64 id) const;
    // The ID of the card with this number, if there is one.
    std::optional<qint64> idOf(const QString& serial) const;
    bool serialInUse(const QString& serial) const;
    // True when a stored card, its number read as the till reads it, is
    // `number` (a clean number): also one stored with blanks or an apostrophe.
    bool numberTaken(const QString& number) const;
    // True when transactions were stored for the number (of a card deleted since).
    bool numberHasHistory(const QString& number) const;

    // The list's rows (ID, number, names, e-mail, balances, Active) by ID.
    // `today` decides expiry.
    QList<Card> list(CardList which, const QDate& today) const;
    // Cards whose number starts with the cleaned text, of any status.
    QList<Card> search(const QString& typed) const;
    // The whole list a filter shows, by ID.
    QList<Card> list(const CardListFilter& filter) const;
    // Up to `count` rows of that list after the card `afterId` (from the
    // start without one), by ID: a list reads itself a page at a time and
    // holds only what it has shown.
    QList<Card> listPage(const CardListFilter& filter, std::optional<qint64> afterId, int count) const;

    // The holders of that list a promotion may go to, a page at a time after
    // `afterId`: they accept it, have an address that did not bounce and were
    // not anonymised. ID, names, Email and UnsubscribeToken.
    QList<Card> promotionPage(const CardListFilter& filter, std::optional<qint64> afterId, int count) const;

    // Adds a card with both balances at 0 and returns its ID.
    qint64 insert(const Card& card) const;
    // Writes the holder's data of the card with the same ID; never the
    // balances, nor the number its rows are stored under. Active,
    // LastVisited and ExpMode only when set, ExpDate only with ExpMode 4, pic
    // and CustomerNum only when not empty; a changed address loses its
    // bounce. Changes of consent go through HolderPrivacyRepository. False when
    // there is no such card.
    bool update(const Card& card) const;
    // Deletes the Card row only; its transactions stay.
    bool remove(qint64 id) const;

    // Card.Active of a card replaced by another: the tills refuse it.
    static constexpr int kLost = 1;
    // The office's writes (voids, adjustments, replacements, deletions) run
    // inside the caller's write turn and transaction.
    // The card's number and balances (ID, CardSerial, AvailableAmount,
    // LoyaltyPoint), locked until the transaction ends.
    std::optional<Card> lockById(qint64 id) const;
    // Adds to the card's wallet, points and purchases, whatever its state;
    // returns the balances it now holds (AvailableAmount, LoyaltyPoint,
    // SumAmount), nullopt when there is no such card.
    std::optional<Card> addToBalances(const QString& serial, Money wallet, Money points,
                                      Money purchases) const;
    // A new card `to` with the holder's data, consent and expiry rules of
    // `from`, with no balances and an unsubscribe token of its own.
    void insertReplacement(const QString& from, const QString& to) const;
    // Lost for the points till (Active kLost) and blocked for the wallet till (Boletin).
    void markLost(const QString& serial) const;
    // remove() without a write turn of its own.
    bool removeRow(qint64 id) const;

    // The statement screen's search: the cards whose number, first name or
    // e-mail address begins with the typed text (any case), by ID, with ID,
    // CardSerial, FirstName, LastName and Email as stored (blanks kept). A
    // number is read as the till reads it. The text is bound and matched
    // literally, so "%", "_" and apostrophes are plain characters; a text no
    // column can hold finds nothing.
    enum class SearchField
    {
        CardSerial,
        FirstName,
        Email
    };
    QList<Card> startingWith(SearchField field, const QString& typed) const;

    // The list's statement for a status, with its values; the benchmark runs it bare.
    QString listSql(CardList which) const;
    QVariantMap listValues(CardList which, const QDate& today) const;

private:
    // The WHERE condition of a filter with its values; empty when the filter
    // takes every card. False when no card can match.
    bool condition(const CardListFilter& filter, QString* where, QVariantMap* values) const;
    QString statusCondition(CardList which) const;
    // A page of the filter's cards after `afterId` that also meet `also`:
    // the statement selecting `columns`, empty when no card can match.
    QString pageSql(const QString& columns, const CardListFilter& filter, std::optional<qint64> afterId, int count,
                    const QString& also, QVariantMap* values) const;
    QList<Card> readList(const QString& sql, const QVariantMap& values) const;
    QVariant dateValue(const QDateTime& value) const;

    QSqlDatabase m_db;
    const SqlDialect* m_dialect;
};

} // namespace kavuro

// Moved in memory as it is: a list growing a page at a time is not copied card by card.
Q_DECLARE_TYPEINFO(kavuro::Card, Q_RELOCATABLE_TYPE);
