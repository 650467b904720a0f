#pragma once

#include "CompanyRepository.h"
#include "DataAccess.h"

#include <QSqlDatabase>

namespace kavuro {

// The programme rules and receipt header of company row 1, read by a till
// screen when it opens and kept for its life.
struct CompanyRules : CompanyRow
{
    bool nipRequired() const { return IncludeNip == 1; }
    bool receiptRequired() const { return PosRequire == 1; }
    // An amount typed above this is stored only once the cashier confirms it.
    const Money& confirmAbove() const { return ConfirmAbove; }

    Money ConfirmAbove = CompanyRepository::defaultTillConfirmAmount();

    // Throws AppError when the row cannot be read; a missing row gives the defaults.
    static CompanyRules read(const QSqlDatabase& db);
    static CompanyRules read(const DataAccess& data) { return read(data.main()); }
    static CompanyRules from(const std::optional<CompanyRow>& row);
};

} // namespace kavuro
