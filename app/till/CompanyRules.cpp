#include "CompanyRules.h"

namespace kavuro {

CompanyRules CompanyRules::read(const QSqlDatabase& db)
{
    return from(CompanyRepository(db).company());
}

CompanyRules CompanyRules::from(const std::optional<CompanyRow>& row)
{
    CompanyRules rules;
    if (row)
        static_cast<CompanyRow&>(rules) = *row;
    return rules;
}

} // namespace kavuro
