#include "ConnectionSettings.h"

#include "SecretStore.h"

namespace kavuro {

ConnectionSettings::ConnectionSettings(ConfigStore store, SecretStore& secrets)
    : m_store(std::move(store)), m_secrets(secrets)
{
}

ConnectionForm ConnectionSettings::load() const
{
    ConnectionForm form;
    const auto row = m_store.firstRow();
    if (!row)
        return form;
    form.sqlServer = row->sqlServer;
    form.accessPath = row->accessPath;
    form.server = row->sqlDb;
    form.catalog = row->sqlCatalog;
    form.user = row->sqlUser;
    return form;
}

QString ConnectionSettings::secretKey(const ConnectionForm& form)
{
    // The same key the connection builds from the row it reads back, trimmed.
    DatabaseChoice read;
    read.sqlDb = form.server.trimmed();
    read.sqlCatalog = form.catalog.trimmed();
    read.sqlUser = form.user.trimmed();
    return serverSecretKey(read);
}

bool ConnectionSettings::hasStoredPassword(const ConnectionForm& form) const
{
    return m_secrets.read(secretKey(form)).has_value();
}

DatabaseChoice ConnectionSettings::toChoice(const ConnectionForm& form)
{
    DatabaseChoice choice;
    choice.access = !form.sqlServer;
    choice.sqlServer = form.sqlServer;
    choice.accessPath = form.accessPath;
    choice.sqlDb = form.server;
    choice.sqlCatalog = form.catalog;
    choice.sqlUser = form.user;
    return choice;
}

ConnectionSettings::Outcome ConnectionSettings::save(const ConnectionForm& form) const
{
    if (form.accessPath.trimmed().isEmpty())
        return Outcome::EmptyPath;
    const DatabaseChoice choice = toChoice(form);
    m_store.saveChoice(choice);
    // An empty password box keeps the stored password.
    if (form.password.isEmpty())
        return Outcome::Saved;
    if (!m_secrets.write(secretKey(form), form.password))
        return Outcome::SavedWithoutPassword;
    // A password once typed into the table by hand is superseded.
    m_store.clearStoredServerPassword();
    return Outcome::Saved;
}

} // namespace kavuro
