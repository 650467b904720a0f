/*
 * Reads two values the main window needs from the main database: whether the ETYPE setting marks
 * points-only mode, and the company name and address from the Company row with ID 1.
 */
#include "MainWindowService.h"

#include "Errors.h"
#include "Product.h"
#include "Sql.h"

namespace kavuro {

MainWindowService::MainWindowService(QSqlDatabase main) : m_main(std::move(main)) {}

bool MainWindowService::pointsOnly() const
{
    QSqlQuery query = runSql(m_main,
                             QStringLiteral("SELECT SettingValue FROM Setting WHERE SettingType = :type "
                                            "ORDER BY SettingID"),
                             {{QStringLiteral("type"), QStringLiteral("ETYPE")}});
    // A missing ETYPE row throws AppError 3021 instead of falling back to a mode; when there are
    // several ETYPE rows, the one with the lowest SettingID decides.
    if (!query.next())
        throw AppError(3021, QStringLiteral("No se encontró el ajuste \"ETYPE\" en la tabla Setting."),
                       ownErrorSource());
    // Only the exact text "2" gives true, so "02" or "2 " reads as false.
    return query.value(0).toString() == QLatin1String("2");
}

CompanyHeaderInfo MainWindowService::readCompany() const
{
    // Read as stored, not trimmed: the caption shows the name as it was typed.
    QSqlQuery query = runSql(m_main, QStringLiteral("SELECT CompanyName, Address FROM Company WHERE ID = 1"));
    // With no Company row the caption gets an empty name and address, not an error.
    if (!query.next())
        return {};
    return {query.value(0).toString(), query.value(1).toString()};
}

} // namespace kavuro
