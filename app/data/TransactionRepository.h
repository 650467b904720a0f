#pragma once

#include "CardRepository.h"
#include "CashierLimits.h"
#include "CompanyRepository.h"
#include "DataAccess.h"
#include "Errors.h"
#include "Money.h"
#include "PointLotRepository.h"
#include "ReadCursor.h"
#include "SqlDialect.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <memory>
#include <optional>

namespace kavuro {

class RecordList;

// A period of whole days: from the start of the first day to the end of the last.
struct RecordPeriod
{
    QDate first;
    QDate last;

    static RecordPeriod day(QDate date) { return {date, date}; }
};

// One TransTab row, with its card holder's names and wallet as vTransTab
// joins them (empty when the card no longer exists). Row fields carry the
// column names; a read fills the columns it selects.
struct TransTabRow
{
    qint64 TransID = 0;
    QString RetailerNum;
    QString FirstName;
    QString LastName;
    QDateTime sDate;
    std::optional<Money> SumAmount;
    std::optional<Money> Amount;
    std::optional<Money> Point;
    QString PosReceiptNum;
    QString Cashier;
    int TransKind = 0;   // kavuro::TransKind
    bool Voided = false; // a void row reverses this one
    QString CardSerial;
    std::optional<int> CashierID;
    QString OperationID; // the till's identity of the operation; empty on other rows
    std::optional<Money> AvailableAmount; // the card's, read with the row
    QString Reason;
    QString Approver; // who allowed it, as the lists show it (shownApproverSql)
    std::optional<qint64> LinkedTransID; // the row a void reverses; a replacement's other row
};

// The columns of the list, as shown and as exported: the ten older ones, the
// row's mark ("Anulada", "Anulación", …), then the card number (a deleted
// card's rows still say whose they were), the reason and who allowed it.
namespace recordColumns {
constexpr int kCount = 14;
QStringList headers();
// The text the list shows in a column of a row.
QString text(const RecordList& rows, qsizetype row, int column);
QString text(const TransTabRow& row, int column);
} // namespace recordColumns

// A forward cursor over the rows of a period, read in chunks so a list can
// show the first rows at once and fetch the rest as it scrolls or in the
// background. It reads through a connection of its own, so statements run on
// the main connection meanwhile cannot cut it short; dropping the cursor
// drops the rest of the result. Build and use it on one thread.
class RecordCursor
{
public:
    // Throws AppError when the connection or the query fails.
    RecordCursor(const QSqlDatabase& main, const SqlDialect& dialect, const RecordPeriod& period);
    ~RecordCursor();
    RecordCursor(const RecordCursor&) = delete;
    RecordCursor& operator=(const RecordCursor&) = delete;

    // Up to `count` further rows; fewer only at the end. Throws AppError.
    QList<TransTabRow> fetch(int count);
    // The same, appended to `rows` as the list keeps them; returns how many.
    // On AppError the rows appended by this call may stay: the caller drops them.
    qsizetype fetchInto(RecordList& rows, int count);
    bool atEnd() const { return m_atEnd; }

private:
    ReadCursor m_cursor;
    bool m_atEnd = false;
};

// Who allowed a row, as lists and reports show it: the approver stored with
// an over-limit operation, and for a void, an adjustment, a replacement or a
// write-off whoever stored it (only a Manager or an Admin may), when no
// approver was stored apart. `alias` names the TransTab row.
QString shownApproverSql(QStringView alias);

// The statement of the records list, for those who run it themselves.
QString recordsQuery();
// The values bound into recordsQuery() for a period.
QVariantMap recordsQueryValues(const SqlDialect& dialect, const RecordPeriod& period);

// The till's writes, inside the caller's transaction through statements
// kept prepared for the connection, and the receipt's row. Throws AppError.
class TransactionRepository
{
public:
    enum class Debit
    {
        None,
        Points,
        Wallet
    }; // the balance an operation spends

    // The state a card must be in to take an operation: the points till's
    // (Active = 0) or the wallet till's (not Boletin). A card replaced or
    // blocked after a till showed it takes nothing.
    enum class CardRule
    {
        Active,
        NotBlocked
    };
    // The card's SumAmount, LoyaltyPoint, AvailableAmount and the state the
    // rule reads (Active or Boletin), with the company's expiry rule as it
    // is while the card is locked.
    struct LockedCard
    {
        Card card;
        bool usable = false; // passes the rule it was read for
        PointExpiryRule expiry;
    };

    TransactionRepository(QSqlDatabase db, const SqlDialect& dialect);

    // The card's balances and state, locked until the transaction ends.
    std::optional<LockedCard> lockBalance(const QString& serial, CardRule rule) const;
    // Adds `add`'s SumAmount, LoyaltyPoint and AvailableAmount to the card's
    // unless the debited one falls short or the card no longer passes the
    // rule; returns the three balances it now holds.
    std::optional<Card> addToBalance(const QString& serial, const Card& add, Debit debit,
                                     CardRule rule) const;
    // The till's row, with the approver who allowed it; returns its TransID.
    // A row whose OperationID is stored already is refused by the database.
    qint64 insertTillRow(const TransTabRow& row, const std::optional<Approver>& approver) const;
    // The row a till stored under this operation identity, with the card's
    // balances as they are now; nullopt when there is none.
    struct StoredTillRow
    {
        TransTabRow row;
        Card card; // SumAmount, LoyaltyPoint, AvailableAmount
    };
    std::optional<StoredTillRow> findOperation(const QString& operationId) const;
    // True when an error is the database refusing a second row of one operation.
    static bool isRepeatedOperation(const AppError& error);
    // What a receipt prints: the operation's row and company row 1 (nullopt
    // when there is none), read in one statement.
    struct ReceiptRows
    {
        TransTabRow row;
        std::optional<CompanyRow> company;
    };
    static std::optional<ReceiptRows> findForReceipt(const QSqlDatabase& db, qint64 transId);
    // The card number the row was stored for; empty when there is no such row.
    static QString cardSerialOf(const DataAccess& data, qint64 transId);

    // The office's rows (voids, adjustments, replacements, write-offs),
    // inside the caller's write turn and transaction.
    // A row with its kind, link and reason; returns its TransID.
    qint64 insertOfficeRow(const TransTabRow& row, const std::optional<Approver>& approver) const;
    // The row's CardSerial, Point, SumAmount, Amount and TransKind.
    std::optional<TransTabRow> findById(qint64 transId) const;
    // True when a void row reverses the row.
    bool isVoided(qint64 transId) const;
    // The incoming row (TransID, CardSerial) of the first replacement of
    // card `serial` stored after row `after`; nullopt when there is none.
    std::optional<TransTabRow> nextReplacement(const QString& serial, qint64 after) const;
    // Links a replacement's outgoing row to its incoming one.
    void setLinked(qint64 transId, qint64 linkedTransId) const;

    // What a void's receipt prints: the void row (TransID, LinkedTransID,
    // CardSerial, Amount, Point, Reason, Cashier, sDate), its card as it is
    // now (FirstName, LastName, AvailableAmount, LoyaltyPoint; empty when
    // deleted) and the card of the row it voided.
    struct VoidReceiptRows
    {
        TransTabRow row;
        Card card;
        QString voidedCardSerial;
    };
    static std::optional<VoidReceiptRows> findForVoidReceipt(const QSqlDatabase& db, qint64 voidId);

    // The balances cards brought from another programme's file: one
    // "Saldo inicial" row (TransKind::OpeningBalance) per card that holds
    // money or points, with the file's name as the reason and the importing
    // user as the cashier. Every opening credit is written here, inside the
    // caller's write turn and transaction; the caller writes the card's
    // balances as these rows' sums.
    struct OpeningBalance
    {
        QString cardSerial;
        Money wallet;
        Money points;
    };
    struct OpeningSource
    {
        QString reason; // the file's name
        QString cashier;
        int cashierId = 0;
        QString branch;
        QDate day; // opening points are given on it, under the expiry rule of the day
    };
    void insertOpeningBalances(const QList<OpeningBalance>& cards, const OpeningSource& source) const;

private:
    QString updateSql(CardRule rule, Debit debit) const;

    QSqlDatabase m_db;
    const SqlDialect* m_dialect;
    QString m_lockSql[2];      // by CardRule
    QString m_updateSql[2][3]; // by CardRule and Debit
};

} // namespace kavuro

// Moved in memory as it is: a growing list of a month's rows is not copied row by row.
Q_DECLARE_TYPEINFO(kavuro::TransTabRow, Q_RELOCATABLE_TYPE);
