#pragma once

#include "SqlDialect.h"

#include <QSqlDatabase>

namespace kavuro {

class Database;

// What services and repositories are built from: the main database with its
// dialect and this PC's configuration database. A plain value: screens get
// it from their context, tests build it over their own connections.
class DataAccess
{
public:
    DataAccess(QSqlDatabase main, const SqlDialect& dialect, QSqlDatabase config = {})
        : m_main(std::move(main)), m_dialect(&dialect), m_config(std::move(config))
    {
    }

    // The run's connections as they are now (they change when the main database is reopened).
    static DataAccess of(const Database& database);

    const QSqlDatabase& main() const { return m_main; }
    const SqlDialect& dialect() const { return *m_dialect; }
    const QSqlDatabase& config() const { return m_config; }

private:
    QSqlDatabase m_main;
    const SqlDialect* m_dialect;
    QSqlDatabase m_config;
};

} // namespace kavuro
