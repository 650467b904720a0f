/*
 * Reads and appends rows of the Setting table and reads Company row 1's IncludeNip flag. Every
 * call runs through runSql on the connection given at construction.
 */
#include "SettingRepository.h"

#include "FieldValues.h"
#include "Sql.h"

namespace kavuro {

QStringList SettingRepository::values(const QString& settingType) const
{
    // Sorted by SettingID and without DISTINCT, so repeated values all come back in that order.
    QSqlQuery query = runSql(m_db,
                             QStringLiteral("SELECT SettingValue FROM Setting WHERE SettingType = :type "
                                            "ORDER BY SettingID"),
                             {{QStringLiteral("type"), settingType}});
    QStringList names;
    while (query.next())
        names << FieldText(query.value(0));
    return names;
}

void SettingRepository::add(const QString& settingType, const QString& value) const
{
    runSql(m_db, QStringLiteral("INSERT INTO Setting (SettingType, SettingValue) VALUES (:type, :value)"),
           {{QStringLiteral("type"), settingType}, {QStringLiteral("value"), value}});
}

bool SettingRepository::includeNip() const
{
    const QVariant value = scalar(m_db, QStringLiteral("SELECT IncludeNip FROM Company WHERE ID = 1"));
    // Only a value whose text converts to the integer 1 counts as true.
    return FieldText(value).toInt() == 1;
}

} // namespace kavuro
