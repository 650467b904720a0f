#pragma once

#include "DataAccess.h"
#include "Money.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace kavuro::reports {

// The rows the report catalogue lists, with the columns it shows. Texts are
// read through FieldText; failures throw AppError.
struct CardListRow
{
    qint64 ID = 0;
    QString CardSerial;
    QString FirstName;
    QString LastName;
    Money AvailableAmount;
    Money LoyaltyPoint;
};

struct OperatorListRow
{
    qint64 ID = 0;
    QString OperatorNum;
    QString Type;
    QString FirstName;
    QString LastName;
    QString Active;
};

struct BranchListRow
{
    qint64 ID = 0;
    QString RetailerNum;
    QString Name;
    QString Phone;
    QString WebSite;
};

// The three lists of the report catalogue, each by ID.
class ReportLists
{
public:
    explicit ReportLists(QSqlDatabase main) : m_db(std::move(main)) {}
    explicit ReportLists(const DataAccess& data) : m_db(data.main()) {}

    QList<CardListRow> cardHolders() const;
    QList<OperatorListRow> cashiers() const;
    QList<BranchListRow> branches() const;

private:
    QSqlDatabase m_db;
};

} // namespace kavuro::reports
