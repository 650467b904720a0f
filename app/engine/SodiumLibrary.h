#pragma once

#include <sodium.h>

namespace kavuro {

// libsodium is needed only when a password or a NIP is hashed or checked,
// never on the way to the log-in window: it is loaded on that first use
// rather than at every start, and called through this table.
struct SodiumLibrary
{
    decltype(&::sodium_init) init = nullptr;
    decltype(&::crypto_pwhash_str) pwhashStr = nullptr;
    decltype(&::crypto_pwhash_str_verify) pwhashStrVerify = nullptr;
    bool loaded = false; // every function was found
};

// Loads the library on the first call.
const SodiumLibrary& sodium();

} // namespace kavuro
