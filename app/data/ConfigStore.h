#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace kavuro {

// The BASEDATOS row: where the main database is. Row fields carry the column names.
struct DatabaseChoice
{
    bool ACCESS = false;
    bool SQLSERVER = false;
    QString AccessPath;
    QString AccessPass;
    QString SQLDB;      // the server's host
    QString SQLCATALOG; // the database on it
    QString SQLUSER;
    QString SQLPASS; // a value typed into the table by hand; moved to the credential store
    QString RutaLogo;
};

// The credential store's key of the server password of a BASEDATOS row.
QString serverSecretKey(const DatabaseChoice& row);

// Reads and writes the local configuration database.
class ConfigStore
{
public:
    explicit ConfigStore(QSqlDatabase config) : m_db(std::move(config)) {}

    std::optional<DatabaseChoice> readChoice() const;   // the row with ID 1
    std::optional<DatabaseChoice> accessRow() const;    // the row whose ACCESS is true
    std::optional<DatabaseChoice> postgresRow() const; // the row whose SQLSERVER is true
    // Writes the path into the row whose ACCESS is true; false when there is none.
    bool writeAccessPath(const QString& path) const;
    // Writes the company logo's path into the row with ID 1; false when there is none.
    bool writeLogoPath(const QString& path) const;
    // Clears a hand-typed SQLPASS once it is in the credential store.
    void clearStoredServerPassword() const;

    // The row the connection screen edits: the first one.
    std::optional<DatabaseChoice> firstRow() const;
    // Stores the connection screen's choice into that row, creating it when
    // the table is empty. SQLPASS is left alone: the password is a secret.
    void saveChoice(const DatabaseChoice& choice) const;

private:
    std::optional<DatabaseChoice> selectOne(const QString& where) const;
    QSqlDatabase m_db;
};

} // namespace kavuro
