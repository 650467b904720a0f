/*
 * Builds a DataAccess from a Database's current connections and dialect.
 */
#include "DataAccess.h"

#include "Database.h"

namespace kavuro {

DataAccess DataAccess::of(const Database& database)
{
    return {database.MainConnection(), database.dialect(), database.ConfigConnection()};
}

} // namespace kavuro
