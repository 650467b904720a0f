#pragma once

#include "EngineKind.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantMap>
#include <memory>

namespace kavuro {

// A long read on a connection of its own, cloned from another, so statements
// run on that one meanwhile cannot cut it short. SQLite's file is mapped and
// read-only for it; the server's NUMERIC comes as exact text. Build and use
// it on one thread; dropping it drops the rest of the result.
class ReadCursor
{
public:
    // Runs the statement with its values on a connection named after `role`.
    // Throws AppError when the connection or the statement fails.
    ReadCursor(const char* role, const QSqlDatabase& source, Engine engine, const QString& sql,
               const QVariantMap& values);
    ~ReadCursor();
    ReadCursor(const ReadCursor&) = delete;
    ReadCursor& operator=(const ReadCursor&) = delete;

    // The next row, or false at the end. Throws AppError when reading fails.
    bool next();
    const QSqlQuery& row() const { return *m_query; }

private:
    void open(const QSqlDatabase& source, Engine engine, const QString& sql, const QVariantMap& values);
    void close();

    QString m_connection;
    std::unique_ptr<QSqlQuery> m_query;
};

} // namespace kavuro
