/*
 * Reads the report catalogue's three lists from the main database: card holders, cashiers and
 * branches, one query per list and each ordered by ID. Each result row is copied into a plain row
 * struct, with texts read through FieldText and amounts and points through Money::fromVariant.
 */
#include "ReportLists.h"

#include "FieldValues.h"
#include "Sql.h"

namespace kavuro::reports {

QList<CardListRow> ReportLists::cardHolders() const
{
    QSqlQuery query =
        runSql(m_db, QStringLiteral("SELECT ID, CardSerial, FirstName, LastName, AvailableAmount, "
                                    "LoyaltyPoint FROM Card ORDER BY ID"));
    QList<CardListRow> rows;
    // Values are taken by column index, so the initializer's order must match the SELECT list;
    // reordering either one silently fills the wrong fields.
    while (query.next())
        rows.append({query.value(0).toLongLong(), FieldText(query.value(1)), FieldText(query.value(2)),
                     FieldText(query.value(3)), Money::fromVariant(query.value(4)),
                     Money::fromVariant(query.value(5))});
    return rows;
}

QList<OperatorListRow> ReportLists::cashiers() const
{
    QSqlQuery query = runSql(
        m_db, QStringLiteral(
                  "SELECT ID, OperatorNum, Type, FirstName, LastName, Active FROM Operator ORDER BY ID"));
    QList<OperatorListRow> rows;
    // Operator columns, including Active, are all read as text through FieldText.
    while (query.next())
        rows.append({query.value(0).toLongLong(), FieldText(query.value(1)), FieldText(query.value(2)),
                     FieldText(query.value(3)), FieldText(query.value(4)), FieldText(query.value(5))});
    return rows;
}

QList<BranchListRow> ReportLists::branches() const
{
    QSqlQuery query = runSql(
        m_db, QStringLiteral("SELECT ID, RetailerNum, Name, Phone, WebSite FROM Retailer ORDER BY ID"));
    QList<BranchListRow> rows;
    while (query.next())
        rows.append({query.value(0).toLongLong(), FieldText(query.value(1)), FieldText(query.value(2)),
                     FieldText(query.value(3)), FieldText(query.value(4))});
    return rows;
}

} // namespace kavuro::reports
