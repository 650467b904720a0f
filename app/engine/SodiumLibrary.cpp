#include "SodiumLibrary.h"

#include "LateLibrary.h"

namespace kavuro {

const SodiumLibrary& sodium()
{
    // The library's table is the one thing shared by the whole process.
    static const SodiumLibrary lib = [] {
        SodiumLibrary s;
        LateLibrary library("libsodium.so.23", "libsodium");
        library.resolve("sodium_init", s.init);
        library.resolve("crypto_pwhash_str", s.pwhashStr);
        library.resolve("crypto_pwhash_str_verify", s.pwhashStrVerify);
        s.loaded = library.complete();
        return s;
    }();
    return lib;
}

} // namespace kavuro
