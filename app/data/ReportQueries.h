#pragma once

#include "SqlDialect.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class QSqlQuery;

namespace kavuro {

// How a report column is read.
enum class ReportColumnKind
{
    Text,
    Integer,
    Money,
    Date
};

struct ReportColumn
{
    const char* name;
    ReportColumnKind kind;
};

// The result of one report query, read forward once: its columns and its
// rows. Values are as the engine hands them over (numbers exact).
class ReportRows
{
public:
    ReportRows(std::vector<ReportColumn> columns, std::unique_ptr<QSqlQuery> query);
    ReportRows(ReportRows&&) noexcept;
    ~ReportRows();

    const std::vector<ReportColumn>& columns() const { return m_columns; }
    // The number of rows when the engine tells it in advance, else -1.
    int sizeHint() const;
    // Moves to the next row; false at the end. Throws AppError when the read fails.
    bool next();
    QVariant value(int column) const;

private:
    std::vector<ReportColumn> m_columns;
    std::unique_ptr<QSqlQuery> m_query;
};

// The report queries over TransTab and Card. Every value is bound; a period
// runs from the start of its first day to the end of its last day. Failures
// throw AppError.
class ReportQueries
{
public:
    ReportQueries(QSqlDatabase main, const SqlDialect& dialect) : m_db(std::move(main)), m_dialect(dialect) {}

    // The card's rows, by transaction number, with the holder's names and
    // balances and the points that lapse next from `expiringFrom` on
    // (NextExpiryPoint, NextExpiryDate; Null when none).
    ReportRows cardHolderStatement(const QString& cardSerial, QDate from, QDate to,
                                   QDate expiringFrom = QDate::currentDate()) const;
    // The rows of a cashier (Operator.ID) or a branch (Retailer.RetailerNum):
    // a void belongs to the cashier and branch of the row it reverses.
    ReportRows cashierMovements(qint64 cashierId, QDate from, QDate to) const;
    ReportRows branchMovements(const QString& retailerNum, QDate from, QDate to) const;
    static std::vector<ReportColumn> movementColumns();
    // Every card, newest first.
    ReportRows balancesAndPoints() const;
    // Wallet money (Monedero) and points (Puntos) owed at the end of `at`,
    // one row per branch (RetailerNum) with the cards that hold something (Tarjetas).
    // Points past their last day before `at` count as gone.
    ReportRows liabilities(QDate at) const;
    // The points whose last day falls in the period, both days included: one
    // row per card and day, by day (ExpiresOn, CardSerial, FirstName,
    // LastName, Email, Points, and the card's ID).
    ReportRows pointsToExpire(QDate from, QDate to) const;

private:
    ReportRows movements(const QString& filterColumn, const QVariant& value, QDate from, QDate to) const;
    ReportRows run(const QString& sql, const QVariantMap& values, std::vector<ReportColumn> columns) const;

    QSqlDatabase m_db;
    const SqlDialect& m_dialect;
};

} // namespace kavuro
