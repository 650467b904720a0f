#pragma once

namespace kavuro {

// The two engines of the main database: a local SQLite file or a PostgreSQL
// server. The configuration stores them as "ACCESS" and "SQLSERVER".
enum class Engine
{
    Sqlite,
    Postgres
};

} // namespace kavuro
