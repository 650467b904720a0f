#pragma once

#include "DataAccess.h"

#include <QSqlDatabase>
#include <QStringList>

namespace kavuro {

// The name lists of table Setting ('City', 'State', 'Country') and the one
// programme rule the enrolment reads. Every method throws AppError when the
// database fails.
class SettingRepository
{
public:
    explicit SettingRepository(QSqlDatabase db) : m_db(std::move(db)) {}
    explicit SettingRepository(const DataAccess& data) : m_db(data.main()) {}

    // The values of one type in the order they were added, repeats included.
    QStringList values(const QString& settingType) const;
    void add(const QString& settingType, const QString& value) const;
    // Company row 1 asks for a NIP (IncludeNip 1).
    bool includeNip() const;

private:
    QSqlDatabase m_db;
};

} // namespace kavuro
