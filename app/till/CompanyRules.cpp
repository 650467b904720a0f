#include "CompanyRules.h"

namespace kavuro {

CompanyRules CompanyRules::read(const QSqlDatabase& db)
{
    CompanyRules rules;
    if (const auto row = CompanyRepository(db).company())
        static_cast<CompanyRow&>(rules) = *row;
    return rules;
}

} // namespace kavuro
