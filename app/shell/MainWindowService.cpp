#include "MainWindowService.h"

#include "CompanyRepository.h"
#include "Errors.h"
#include "Product.h"

namespace kavuro {

MainWindowService::MainWindowService(const DataAccess& data) : m_main(data.main()) {}

bool MainWindowService::pointsOnly() const
{
    const auto type = CompanyRepository(m_main).programmeTypeText();
    if (!type)
        throw AppError(3021, QStringLiteral("No se encontró el ajuste \"ETYPE\" en la tabla Setting."),
                       ownErrorSource());
    return *type == QLatin1String("2");
}

CompanyHeaderInfo MainWindowService::readCompany() const
{
    // Read as stored, not trimmed: the caption shows the name as it was typed.
    const auto [name, address] = CompanyRepository(m_main).nameAndAddress();
    return {name, address};
}

} // namespace kavuro
