// libsodium is needed only when a password or a NIP is hashed or checked,
// never on the way to the log-in window: it is loaded on that first use
// rather than at every start. The functions the password code calls are
// defined here and forward to the library once it is loaded.

#include <cstdio>
#include <dlfcn.h>
#include <sodium.h>

namespace {

struct Sodium
{
    decltype(&::sodium_init) init = nullptr;
    decltype(&::crypto_pwhash_str) pwhashStr = nullptr;
    decltype(&::crypto_pwhash_str_verify) pwhashStrVerify = nullptr;
    bool loaded = false;
};

template <typename F> void resolve(void* library, const char* name, F& function, bool& all)
{
    function = reinterpret_cast<F>(::dlsym(library, name));
    all = all && function;
}

const Sodium& sodium()
{
    static const Sodium lib = [] {
        Sodium s;
        void* library = ::dlopen("libsodium.so.23", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "kavuro: cannot load libsodium: %s\n", ::dlerror());
            return s;
        }
        bool all = true;
        resolve(library, "sodium_init", s.init, all);
        resolve(library, "crypto_pwhash_str", s.pwhashStr, all);
        resolve(library, "crypto_pwhash_str_verify", s.pwhashStrVerify, all);
        s.loaded = all;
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
