#pragma once

#include <curl/curl.h>

namespace kavuro {

// libcurl and what it brings (TLS, Kerberos, LDAP, HTTP/2…) is loaded when
// the first message is sent rather than at every start of the program, on
// the way to the log-in window, and called through this table: its functions
// with the library's own prototypes, e.g. curl().easySetopt(handle, CURLOPT_URL, url).
struct CurlLibrary
{
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    bool loaded = false; // every function was found
};

// Loads the library on the first call.
const CurlLibrary& curl();

} // namespace kavuro
