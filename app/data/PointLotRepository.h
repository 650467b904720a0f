#pragma once

#include "DataAccess.h"
#include "Money.h"
#include "SqlDialect.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kavuro {

// The company's rule: points expire this many months after they are given
// (0: never). Stored as Setting "VENCEPUNTOS".
struct PointExpiryRule
{
    int months = 0;

    bool expires() const { return months > 0; }
    // The last day points given on `day` can be used; nullopt when they never expire.
    // A month without that day ends the term on its last day (31/01 + 1 month = 28/02).
    std::optional<QDate> lastDayFor(const QDate& day) const
    {
        return expires() ? std::optional<QDate>(day.addMonths(months)) : std::nullopt;
    }
    // The setting's text; a missing or unreadable one is 0.
    static PointExpiryRule fromText(const QString& text);
    static constexpr int kMaxMonths = 120;
};

// One credit of points and what is left of it.
struct PointLot
{
    qint64 LotID = 0;
    QString CardSerial;
    Money PointLeft;
    std::optional<QDate> ExpiresOn; // the last day it can be used; none: never
    bool Perpetual = false;
};

// Tables PointLot and PointDraw: every credit of points is a lot with its
// last day, and whatever takes points draws from lots, soonest-expiring
// first, saying which. Runs inside the caller's transaction, with the card
// already locked (TransactionRepository::lockBalance), so two writers never
// draw from one lot at once. Every method throws AppError.
class PointLotRepository
{
public:
    PointLotRepository(QSqlDatabase db, const SqlDialect& dialect) : m_db(std::move(db)), m_dialect(&dialect) {}
    explicit PointLotRepository(const DataAccess& data) : PointLotRepository(data.main(), data.dialect()) {}

    // The statement's part that reads the rule (a column of a till's locking read).
    static QString ruleSubquery();

    // A new lot of `points` given by row `transId`.
    void addLot(const QString& serial, qint64 transId, Money points, const std::optional<QDate>& expiresOn,
                bool perpetual = false) const;
    // Takes `points` for row `transId` from the card's lots, soonest-expiring
    // first (undated last, then in the order they were given). Returns what
    // it found: less only when the lots hold less than the card's balance
    // (rows written without lots).
    Money draw(const QString& serial, qint64 transId, Money points) const;
    // Lots for rows a multi-row insert wrote without learning their numbers:
    // every row of `kind` with points on these cards that has none yet.
    void addLotsOfRows(const QStringList& serials, int kind, const std::optional<QDate>& expiresOn) const;
    // A void of a credit: takes back what is left of the lots row `creditId`
    // gave the card, then the rest as any draw. Returns what it found.
    Money takeBack(const QString& serial, qint64 creditId, qint64 voidId, Money points) const;
    // A void of a debit: gives the points row `debitId` drew back to the
    // lots they came from, with their dates (past ones too: they lapse at the
    // next read), each recorded as a draw of row `voidId` with a negative
    // Point. Lots on another card (replaced since) are given back as new lots
    // of `serial` with the same dates. Returns what it gave back.
    Money giveBack(const QString& serial, qint64 debitId, qint64 voidId) const;
    // A replacement: every lot of `from` is drawn by row `outId` and arrives
    // on `to` as a lot of row `inId` with the same date.
    void moveLots(const QString& from, const QString& to, qint64 outId, qint64 inId) const;

    // The card's lots with points left whose last day is before `today`.
    QList<PointLot> lapsed(const QString& serial, const QDate& today) const;
    // Takes `points` from these lots, in their order, for row `transId`.
    // Returns what they held of it.
    Money drawFrom(const QList<PointLot>& lots, qint64 transId, Money points) const;
    // The cards with lapsed lots, in number order.
    QStringList cardsWithLapsed(const QDate& today) const;

    // Turning the rule on: waits for the tills' transactions under way and
    // holds new ones until the caller's transaction ends (their locking read
    // of the card then sees the new rule). The file engine's write turn does
    // this already.
    void holdTillWrites() const;
    // Turning the rule on: every lot without a date that was not given
    // explicitly without expiry takes `lastDay`. Returns how many.
    int dateUndated(const QDate& lastDay) const;

    // The card's points left in lots.
    Money pointsLeft(const QString& serial) const;

private:
    QList<PointLot> drawable(const QString& serial) const;
    void take(qint64 lotId, qint64 transId, Money points) const;

    QSqlDatabase m_db;
    const SqlDialect* m_dialect;
};

} // namespace kavuro
