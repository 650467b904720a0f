#pragma once

#include "ConfigStore.h"

#include <QString>

namespace kavuro {

class SecretStore;

// What the connection screen shows and stores: the main database's location,
// in the BASEDATOS columns the boxes edit (ACCESS is the opposite of SQLSERVER).
struct ConnectionForm
{
    bool SQLSERVER = false;
    QString AccessPath;
    QString SQLDB;      // the server's host
    QString SQLCATALOG; // the database on it
    QString SQLUSER;
    QString SQLPASS; // typed only; never loaded back from the credential store
};

// Loads and saves the connection settings of this PC: BASEDATOS for the
// location, the credential store for the server password.
class ConnectionSettings
{
public:
    enum class Outcome
    {
        EmptyPath, // nothing stored: "Ruta" is required in both modes
        Saved,
        SavedWithoutPassword // everything but the password: no credential store answered
    };

    ConnectionSettings(ConfigStore store, SecretStore& secrets);

    // The stored row's values, with an empty password; all empty without a row.
    ConnectionForm load() const;
    // True when the credential store holds a password for the form's server, user and catalog.
    bool hasStoredPassword(const ConnectionForm& form) const;
    // Throws AppError when the configuration database fails.
    Outcome save(const ConnectionForm& form) const;

private:
    static DatabaseChoice toChoice(const ConnectionForm& form);
    static QString secretKey(const ConnectionForm& form);

    ConfigStore m_store;
    SecretStore& m_secrets;
};

} // namespace kavuro
