/*
 * Builds the till's company rules from company row 1, with defaults where the row is missing, then
 * sets the confirm threshold.
 */
#include "CompanyRules.h"

namespace kavuro {

CompanyRules CompanyRules::read(const QSqlDatabase& db)
{
    const CompanyRepository repository(db);
    CompanyRules rules = from(repository.company());
    rules.ConfirmAbove = repository.tillConfirmAmount();
    return rules;
}

CompanyRules CompanyRules::from(const std::optional<CompanyRow>& row)
{
    CompanyRules rules;
    // Only the CompanyRow base part is copied, so ConfirmAbove keeps its default here.
    if (row)
        static_cast<CompanyRow&>(rules) = *row;
    return rules;
}

} // namespace kavuro
