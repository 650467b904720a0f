/*
 * Holds the database and dialogs every screen shares; now() reads the injected clock when one is
 * set, otherwise the PC's clock.
 */
#include "ScreenContext.h"

#include "Database.h"

namespace kavuro {

ScreenContext::ScreenContext(Database& database, Dialogs& dialogs, Clock clock)
    : m_database(database), m_dialogs(dialogs), m_clock(std::move(clock))
{
}

DataAccess ScreenContext::data() const
{
    return DataAccess::of(m_database);
}

QDateTime ScreenContext::now() const
{
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

} // namespace kavuro
