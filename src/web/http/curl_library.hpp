// libcurl is opened on the first HTTP request instead of being linked: it
// drags in some twenty-five libraries (TLS, LDAP, Kerberos, SSH, ...) whose
// mapping and symbol binding would otherwise be paid by every program at
// start-up, most of which never make a request.  The curl headers still give
// the types and constants.
#pragma once

#include <curl/curl.h>

#include <string>

namespace tarvo::http {

#define TARVO_CURL_FUNCTIONS(X)                                                                         \
    X(global_init) X(free) X(url) X(url_cleanup) X(url_set) X(url_get) X(url_strerror) X(easy_init)    \
    X(easy_cleanup) X(easy_setopt) X(easy_perform) X(easy_getinfo) X(easy_strerror) X(slist_append) \
    X(slist_free_all)

// The functions the client uses, each named as in libcurl without "curl_".
struct CurlLibrary {
#define TARVO_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    TARVO_CURL_FUNCTIONS(TARVO_CURL_MEMBER)
#undef TARVO_CURL_MEMBER
};

// The library, opened and globally initialised once; nullptr when it cannot
// be loaded, and then `curl_library_error()` says why.
const CurlLibrary* curl_library();
const std::string& curl_library_error();

}  // namespace tarvo::http
