// libsodium is needed only when a password or a NIP is hashed or checked,
// never on the way to the log-in window: it is loaded on that first use
// rather than at every start. The functions the password code calls are
// defined here and forward to the library once it is loaded.

#include "LateLibrary.h"

#include <sodium.h>

namespace {

struct Sodium
{
    decltype(&::sodium_init) init = nullptr;
    decltype(&::crypto_pwhash_str) pwhashStr = nullptr;
    decltype(&::crypto_pwhash_str_verify) pwhashStrVerify = nullptr;
    bool loaded = false;
};

const Sodium& sodium()
{
    static const Sodium lib = [] {
        Sodium s;
        kavuro::LateLibrary library("libsodium.so.23", "libsodium");
        library.resolve("sodium_init", s.init);
        library.resolve("crypto_pwhash_str", s.pwhashStr);
        library.resolve("crypto_pwhash_str_verify", s.pwhashStrVerify);
        s.loaded = library.complete();
        return s;
    }();
    return lib;
}

} // namespace

extern "C" {

int sodium_init(void)
{
    return sodium().loaded ? sodium().init() : -1;
}

int crypto_pwhash_str(char out[crypto_pwhash_STRBYTES], const char* const passwd,
                      unsigned long long passwdlen, unsigned long long opslimit, size_t memlimit)
{
    return sodium().loaded ? sodium().pwhashStr(out, passwd, passwdlen, opslimit, memlimit) : -1;
}

int crypto_pwhash_str_verify(const char* str, const char* const passwd, unsigned long long passwdlen)
{
    return sodium().loaded ? sodium().pwhashStrVerify(str, passwd, passwdlen) : -1;
}

} // extern "C"
