#pragma once

#include "Money.h"

#include <QSqlDatabase>
#include <QString>

namespace kavuro {

// The programme rules and receipt header of company row 1, read by a till
// screen when it opens and kept for its life.
struct CompanyRules
{
    Money PointAddPer;
    int PosRequire = 0;
    int IncludeNip = 0;
    bool PrintTicket = false;

    QString CompanyName;
    QString Address;
    QString Postal;
    QString Phone1;
    QString TaxNumber;

    bool nipRequired() const { return IncludeNip == 1; }
    bool receiptRequired() const { return PosRequire == 1; }

    // Throws AppError when the row cannot be read; a missing row gives the defaults.
    static CompanyRules read(const QSqlDatabase& db);
};

} // namespace kavuro
