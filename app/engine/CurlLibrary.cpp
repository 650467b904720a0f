/*
 * Builds, on the first call to curl(), one process-wide table of libcurl functions by opening the
 * library and looking each function up by name; C++ runs the static's initializer once even with
 * concurrent callers, and the library's handle is never closed, so the pointers stay valid.
 */
#include "CurlLibrary.h"

#include "LateLibrary.h"

namespace kavuro {

const CurlLibrary& curl()
{
    // The library's table is the one thing shared by the whole process.
    static const CurlLibrary lib = [] {
        CurlLibrary c;
        LateLibrary library("libcurl.so.4", "libcurl");
        library.resolve("curl_global_init", c.globalInit);
        library.resolve("curl_easy_init", c.easyInit);
        library.resolve("curl_easy_setopt", c.easySetopt);
        library.resolve("curl_easy_perform", c.easyPerform);
        library.resolve("curl_easy_cleanup", c.easyCleanup);
        library.resolve("curl_easy_strerror", c.easyStrerror);
        library.resolve("curl_slist_append", c.slistAppend);
        library.resolve("curl_slist_free_all", c.slistFreeAll);
        // False when the library did not load or any name was missing; a missing name leaves its
        // field null, so callers test loaded before calling.
        c.loaded = library.complete();
        return c;
    }();
    return lib;
}

} // namespace kavuro
