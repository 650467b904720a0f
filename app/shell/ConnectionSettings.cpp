/*
 * Converts between the connection form and the stored configuration. load copies the first
 * configuration row's location fields into a form. save first requires a path, then writes the
 * location, and only then stores a typed password in the secret store. The secret is keyed by the
 * trimmed host, catalog and user.
 */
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
    form.SQLSERVER = row->SQLSERVER;
    form.AccessPath = row->AccessPath;
    form.SQLDB = row->SQLDB;
    form.SQLCATALOG = row->SQLCATALOG;
    form.SQLUSER = row->SQLUSER;
    return form;
}

QString ConnectionSettings::secretKey(const ConnectionForm& form)
{
    // The same key the connection builds from the row it reads back, trimmed.
    DatabaseChoice read;
    // Trimming makes " srv " and "srv" give the same key, so a password saved from padded boxes is
    // still found.
    read.SQLDB = form.SQLDB.trimmed();
    read.SQLCATALOG = form.SQLCATALOG.trimmed();
    read.SQLUSER = form.SQLUSER.trimmed();
    return serverSecretKey(read);
}

bool ConnectionSettings::hasStoredPassword(const ConnectionForm& form) const
{
    return m_secrets.read(secretKey(form)).has_value();
}

DatabaseChoice ConnectionSettings::toChoice(const ConnectionForm& form)
{
    DatabaseChoice choice;
    choice.ACCESS = !form.SQLSERVER;
    choice.SQLSERVER = form.SQLSERVER;
    choice.AccessPath = form.AccessPath;
    choice.SQLDB = form.SQLDB;
    choice.SQLCATALOG = form.SQLCATALOG;
    choice.SQLUSER = form.SQLUSER;
    return choice;
}

ConnectionSettings::Outcome ConnectionSettings::save(const ConnectionForm& form) const
{
    if (form.AccessPath.trimmed().isEmpty())
        return Outcome::EmptyPath;
    const DatabaseChoice choice = toChoice(form);
    // The location is written before the password, so a failed secret write still leaves the new
    // location stored.
    m_store.saveChoice(choice);
    // An empty password box keeps the stored password.
    if (form.SQLPASS.isEmpty())
        return Outcome::Saved;
    // The secret store refused or was unavailable; the caller is told that everything except the
    // password was saved.
    if (!m_secrets.write(secretKey(form), form.SQLPASS))
        return Outcome::SavedWithoutPassword;
    // A password once typed into the table by hand is superseded.
    m_store.clearStoredServerPassword();
    return Outcome::Saved;
}

} // namespace kavuro
