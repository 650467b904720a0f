#pragma once

#include <QString>

namespace kavuro {

// Salted password hashes (Argon2id) for staff passwords and card NIPs.
namespace password {

enum class Strength {
    Staff, // a log-in: interactive cost
    Nip    // verified at every card read: cheaper, still salted
};

QString hash(const QString& secret, Strength strength = Strength::Staff);
bool verify(const QString& storedHash, const QString& secret);
// True when the stored value is one of our hashes (not a clear text).
bool isHash(const QString& stored);

} // namespace password
} // namespace kavuro
