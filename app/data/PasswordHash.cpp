/*
 * Hashes and verifies secrets in libsodium's Argon2id string format, loading and initialising the
 * library on first use. Staff passwords get the interactive cost; NIPs get the minimum operation
 * count and 4 MiB of memory.
 */
#include "PasswordHash.h"

#include "SodiumLibrary.h"

#include <stdexcept>

namespace kavuro::password {

namespace {

void ensureSodium()
{
    // A function-local static runs this once per process; if loading or init fails, that result is
    // kept and every later call throws.
    static const bool ready = sodium().loaded && sodium().init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium could not be initialised");
}

} // namespace

QString hash(const QString& secret, Strength strength)
{
    ensureSodium();
    const QByteArray utf8 = secret.toUtf8();
    const auto ops = strength == Strength::Staff ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
    const auto mem = strength == Strength::Staff ? crypto_pwhash_MEMLIMIT_INTERACTIVE : 1024 * 1024 * 4;
    char out[crypto_pwhash_STRBYTES];
    // The output string embeds the salt and cost parameters, so verify needs no strength argument.
    if (sodium().pwhashStr(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), ops, mem) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return QString::fromLatin1(out);
}

bool verify(const QString& storedHash, const QString& secret)
{
    ensureSodium();
    // Anything that is not an argon2id string, such as a clear-text value, is refused before
    // libsodium sees it.
    if (!isHash(storedHash))
        return false;
    const QByteArray stored = storedHash.toLatin1();
    const QByteArray utf8 = secret.toUtf8();
    return sodium().pwhashStrVerify(stored.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size())) == 0;
}

bool isHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2id$"));
}

} // namespace kavuro::password
