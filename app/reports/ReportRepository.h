#pragma once

#include "DataAccess.h"
#include "RowSet.h"
#include "SqlDialect.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace kavuro::reports {

// The report queries' rows (ReportQueries) as the layouts read them: amounts
// and points are read into whole hundredths at once, texts trimmed. A period
// runs from the start of its first day to the end of its last day. Failures
// throw AppError.
class ReportRepository
{
public:
    ReportRepository(QSqlDatabase main, const SqlDialect& dialect) : m_db(std::move(main)), m_dialect(dialect)
    {
    }
    explicit ReportRepository(const DataAccess& data) : ReportRepository(data.main(), data.dialect()) {}

    // Card holder statement: the card's transactions, by transaction number,
    // with the points that lapse next from `expiringFrom` on.
    RowSet cardHolderStatement(const QString& cardSerial, QDate from, QDate to,
                               QDate expiringFrom = QDate::currentDate()) const;
    // Cashier report: the user's transactions (Operator.ID).
    RowSet cashierMovements(const QString& cashierId, QDate from, QDate to) const;
    // Branch report: the branch's transactions (Retailer.RetailerNum).
    RowSet branchMovements(const QString& retailerNum, QDate from, QDate to) const;
    // Balance and points report: every card, newest first.
    RowSet balancesAndPoints() const;
    // Liability report: wallet money (Monedero) and points (Puntos) owed to
    // card holders at the end of `at`, each card's balance rebuilt from its
    // rows up to then and counted at the branch of its last till operation;
    // one row per branch (RetailerNum, "" for rows stored without one) with
    // the cards that hold something (Tarjetas). For today the totals are the
    // sums of the cards' balances.
    // Points past their last day before `at` count as gone, whether or not
    // their expiry row was written by then.
    RowSet liabilities(QDate at) const;
    // "Puntos por vencer": the points whose last day falls in the period, one
    // row per card and day, with the holder's name and e-mail.
    RowSet pointsToExpire(QDate from, QDate to) const;

    // Company row 1's name, as the page headers print it.
    QString companyName() const;
    // The report printer of the till whose CajaNombre is `tillCode`, from the
    // configuration database; "" when the till has none.
    static QString reportPrinterOf(const DataAccess& data, const QString& tillCode);

private:
    QSqlDatabase m_db;
    const SqlDialect& m_dialect;
};

} // namespace kavuro::reports
