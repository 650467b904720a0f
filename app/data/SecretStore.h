#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace kavuro {

// Where secrets such as the server password live: never a table or a file
// in the clear.
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    // nullopt when nothing is stored or the store does not answer.
    virtual std::optional<QString> read(const QString& key) = 0;
    // False when the store does not answer.
    virtual bool write(const QString& key, const QString& secret) = 0;
};

// The desktop's credential store (Secret Service / KWallet through QtKeychain).
class KeychainSecretStore final : public SecretStore
{
public:
    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& secret) override;
};

// Secrets kept for this run only: where no credential store answers.
class SessionSecretStore final : public SecretStore
{
public:
    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& secret) override;

private:
    QHash<QString, QString> m_secrets;
};

} // namespace kavuro
