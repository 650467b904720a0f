#pragma once

#include "CompanyRepository.h"
#include "DataAccess.h"

#include <QSqlDatabase>
#include <QString>

namespace kavuro {

// The main window's reads of the main database.
class MainWindowService
{
public:
    explicit MainWindowService(const DataAccess& data);

    // True when the "ETYPE" setting holds "2" (points only). Throws AppError
    // when the setting is missing or cannot be read.
    bool pointsOnly() const;
    // Company row 1; throws AppError when it cannot be read, an empty header
    // when the row is missing.
    CompanyHeaderInfo readCompany() const;

private:
    QSqlDatabase m_main;
};

} // namespace kavuro
