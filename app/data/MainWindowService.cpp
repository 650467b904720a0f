#include "MainWindowService.h"

#include "Sql.h"

namespace kavuro {

MainWindowService::MainWindowService(QSqlDatabase main) : m_main(std::move(main)) {}

bool MainWindowService::pointsOnly() const
{
    const QVariant value = scalar(m_main,
                                  QStringLiteral("SELECT SettingValue FROM Setting WHERE SettingType = :type "
                                                 "ORDER BY SettingID"),
                                  {{QStringLiteral("type"), QStringLiteral("ETYPE")}});
    return value.toString() == QLatin1String("2");
}

CompanyHeaderInfo MainWindowService::readCompany() const
{
    // Read as stored, not trimmed: the caption shows the name as it was typed.
    QSqlQuery query = runSql(m_main, QStringLiteral("SELECT CompanyName, Address FROM Company WHERE ID = 1"));
    if (!query.next())
        return {};
    return {query.value(0).toString(), query.value(1).toString()};
}

} // namespace kavuro
