#pragma once

#include "Money.h"
#include "SqlDialect.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kavuro {

// One row of Card. Row fields carry the column names. Codes read as Null
// (or as something that is no number) are empty.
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
};

// A card's balances as the database holds them.
struct CardBalance
{
    Money SumAmount;
    Money LoyaltyPoint;
    Money AvailableAmount;
};

// The three status lists of the card holder list.
enum class CardList
{
    Valid,
    Expired,
    Blocked
};

// Table Card: the till's read of a card and the card holder screens' rows.
// The till's balance writes go with its rows (TransactionRepository). Every method throws
// AppError when the database fails.
class CardRepository
{
public:
    CardRepository(QSqlDatabase db, const SqlDialect& dialect) : m_db(std::move(db)), m_dialect(&dialect) {}

    // The number a card reader or a cashier typed: apostrophes become "-",
    // blanks around it go.
    static QString cleanCardNumber(const QString& typed);

    // The columns the till judges a card by (number, NIP, names, balances,
    // last visit, expiry, Active, Boletin), through a statement kept prepared
    // for the connection. Needs no dialect: the till holds only the connection.
    static std::optional<Card> findForTill(const QSqlDatabase& db, const QString& serial);
    std::optional<Card> findById(qint64 id) const;
    bool serialInUse(const QString& serial) const;

    // The list's rows (ID, number, names, e-mail, balances, Active) by ID.
    // `today` decides expiry.
    QList<Card> list(CardList which, const QDate& today) const;
    // Cards whose number starts with the cleaned text, of any status.
    QList<Card> search(const QString& typed) const;

    // Adds a card with both balances at 0 and returns its ID.
    qint64 insert(const Card& card) const;
    // Writes the holder's data of the card with the same ID; never the
    // balances. Active and ExpMode only when set, ExpDate only with ExpMode
    // 4, pic and CustomerNum only when not empty. False when there is no such card.
    bool update(const Card& card) const;
    // Deletes the Card row only; its transactions stay.
    bool remove(qint64 id) const;

    // The list's statement for a status, with its values; the benchmark runs it bare.
    QString listSql(CardList which) const;
    QVariantMap listValues(CardList which, const QDate& today) const;

private:
    QList<Card> readList(const QString& sql, const QVariantMap& values) const;
    QVariant dateValue(const QDateTime& value) const;

    QSqlDatabase m_db;
    const SqlDialect* m_dialect;
};

} // namespace kavuro
