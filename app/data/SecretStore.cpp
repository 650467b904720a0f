/*
 * Keeps secrets either in the desktop credential store through QtKeychain, with each job run
 * synchronously, or in a hash that lasts only for the process. Both share the same key-to-text
 * read and write interface. A keychain read or write that ends in any error reports nullopt or
 * false.
 */
#include "SecretStore.h"

#include <QEventLoop>
#include <qt6keychain/keychain.h>

namespace kavuro {

namespace {

const QString kService = QStringLiteral("Kavuro");

// Blocks the caller in a nested event loop until the job emits finished. Any error code other than
// NoError counts as failure.
template <typename Job>
bool runJob(Job& job)
{
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    return job.error() == QKeychain::NoError;
}

} // namespace

std::optional<QString> KeychainSecretStore::read(const QString& key)
{
    QKeychain::ReadPasswordJob job(kService);
    // The job lives on the stack, so it must not delete itself once it has finished.
    job.setAutoDelete(false);
    job.setKey(key);
    if (!runJob(job))
        return std::nullopt;
    return job.textData();
}

bool KeychainSecretStore::write(const QString& key, const QString& secret)
{
    QKeychain::WritePasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(key);
    job.setTextData(secret);
    return runJob(job);
}

std::optional<QString> SessionSecretStore::read(const QString& key)
{
    const auto it = m_secrets.constFind(key);
    if (it == m_secrets.constEnd())
        return std::nullopt;
    return *it;
}

bool SessionSecretStore::write(const QString& key, const QString& secret)
{
    // An existing key's secret is replaced, and writing to this store never fails.
    m_secrets.insert(key, secret);
    return true;
}

} // namespace kavuro
