// libcurl and what it brings (TLS, Kerberos, LDAP, HTTP/2…) is loaded when
// the first message is sent rather than at every start of the program, on
// the way to the log-in window. The functions the mail code calls are
// defined here and forward to the library once it is loaded.

#include "LateLibrary.h"

#define CURL_DISABLE_TYPECHECK
#include <cstdarg>
#include <cstdio>
#include <curl/curl.h>

namespace {

struct Curl
{
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    bool loaded = false;
};

const Curl& curl()
{
    static const Curl lib = [] {
        Curl c;
        kavuro::LateLibrary library("libcurl.so.4", "libcurl");
        library.resolve("curl_global_init", c.globalInit);
        library.resolve("curl_easy_init", c.easyInit);
        library.resolve("curl_easy_setopt", c.easySetopt);
        library.resolve("curl_easy_perform", c.easyPerform);
        library.resolve("curl_easy_cleanup", c.easyCleanup);
        library.resolve("curl_easy_strerror", c.easyStrerror);
        library.resolve("curl_slist_append", c.slistAppend);
        library.resolve("curl_slist_free_all", c.slistFreeAll);
        c.loaded = library.complete();
        return c;
    }();
    return lib;
}

} // namespace

extern "C" {

CURLcode curl_global_init(long flags)
{
    return curl().loaded ? curl().globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init(void)
{
    return curl().loaded ? curl().easyInit() : nullptr;
}

CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    if (!curl().loaded)
        return CURLE_FAILED_INIT;
    // The option's number says the type of its one value.
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = curl().easySetopt(handle, option, va_arg(args, long));
    else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB)
        result = curl().easySetopt(handle, option, va_arg(args, curl_off_t));
    else
        result = curl().easySetopt(handle, option, va_arg(args, void*));
    va_end(args);
    return result;
}

CURLcode curl_easy_perform(CURL* handle)
{
    return curl().loaded ? curl().easyPerform(handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* handle)
{
    if (curl().loaded)
        curl().easyCleanup(handle);
}

const char* curl_easy_strerror(CURLcode code)
{
    return curl().loaded ? curl().easyStrerror(code) : "libcurl could not be loaded";
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text)
{
    return curl().loaded ? curl().slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list)
{
    if (curl().loaded)
        curl().slistFreeAll(list);
}

} // extern "C"
