#pragma once

#include "DataAccess.h"
#include "Money.h"

#include <QDate>
#include <QHash>
#include <QLocale>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace kavuro {

// The points of a card that lapse next: the sum of its lots with the
// soonest last day that is today or later.
struct NextExpiry
{
    Money points;
    QDate date; // the last day they can be used

    // "Vencen 120.00 el 31/01/2027", the points as the tills show them.
    QString text(const QLocale& locale = QLocale()) const;
};

// Reads of the points' lots (PointLot) and the draws on them (PointDraw);
// the writes are the till's and the office's. Every value is bound. Failures
// throw AppError.
class PointExpiryQueries
{
public:
    explicit PointExpiryQueries(QSqlDatabase main) : m_db(std::move(main)) {}
    explicit PointExpiryQueries(const DataAccess& data) : PointExpiryQueries(data.main()) {}

    // None when the card holds no points with a last day from `today` on.
    std::optional<NextExpiry> nextExpiry(const QString& cardSerial, QDate today) const;
    // The same for a page of a list, in one read; cards without any are left out.
    QHash<QString, NextExpiry> nextExpiries(const QStringList& cardSerials, QDate today) const;

    // SQL of a derived table (CardSerial, Lapsed): the points still counted
    // in each card's rows stored before :cutoffName that were past their last
    // day before :dayName — what its lots held then, less what the rows of
    // that time drew from them. A lot's expiry row drew it when it was
    // written, so the lapse counts the same whether that row came before the
    // cutoff, after it or not yet. A void that gives points back to a lot
    // records a negative draw under its own row. Lapsed is in whole
    // hundredths when `hundredths`, else in points.
    static QString lapsedByCardSql(bool hundredths, const QString& dayName, const QString& cutoffName,
                                   const QString& cutoffName2);
    // The form a day is bound in, compared with ExpiresOn.
    static QString dayValue(QDate day) { return day.toString(Qt::ISODate); }

private:
    QSqlDatabase m_db;
};

} // namespace kavuro
