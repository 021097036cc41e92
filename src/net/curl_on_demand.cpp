// Off Windows, libcurl is loaded when the first request is made instead of when the program
// starts: Debian's libcurl brings some twenty-five libraries of its own (GnuTLS, Kerberos, LDAP,
// SSH...), whose loading and relocation would otherwise come before the first frame, which needs
// none of them. This file defines the few libcurl functions the launcher calls; each loads the
// library once (on whichever thread asks first) and calls the library's own. The definitions are
// hidden, so they serve this library's calls only and never stand in for libcurl elsewhere in the
// process. Without the library every call fails as libcurl's own do when it cannot start.
//
// Windows links libcurl statically and calls it directly.
#if !defined(_WIN32)

#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/types.h>

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

// Only libcurl's own declarations are made hidden: the system headers it includes are in already.
#pragma GCC visibility push(hidden)
#include <curl/curl.h>
#pragma GCC visibility pop

// libcurl's headers make these two type-checking macros under GCC; the functions are defined here.
#undef curl_easy_setopt
#undef curl_easy_getinfo

#include "platform/platform.hpp"

namespace {

struct CurlLibrary {
    CURLcode (*global_init)(long) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
    CURLcode (*easy_perform)(CURL*) = nullptr;
    void (*easy_cleanup)(CURL*) = nullptr;
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
    const char* (*easy_strerror)(CURLcode) = nullptr;
    curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
    void (*slist_free_all)(curl_slist*) = nullptr;
};

template <typename F>
bool find(void* library, const char* name, F& function) {
    void* address = veyra::platform::library_function(library, name);
    if (address == nullptr) return false;
    // The address comes as an object pointer; POSIX guarantees a function's address survives this.
    static_assert(sizeof(function) == sizeof(address));
    std::memcpy(&function, &address, sizeof function);
    return true;
}

// All of the functions or none: a partial set would fail in ways no caller expects.
CurlLibrary load() {
    void* library = veyra::platform::load_library("libcurl.so.4");
    if (library == nullptr) return {};
    CurlLibrary c;
    const bool all =
        find(library, "curl_global_init", c.global_init) && find(library, "curl_easy_init", c.easy_init) &&
        find(library, "curl_easy_setopt", c.easy_setopt) && find(library, "curl_easy_perform", c.easy_perform) &&
        find(library, "curl_easy_cleanup", c.easy_cleanup) && find(library, "curl_easy_getinfo", c.easy_getinfo) &&
        find(library, "curl_easy_strerror", c.easy_strerror) && find(library, "curl_slist_append", c.slist_append) &&
        find(library, "curl_slist_free_all", c.slist_free_all);
    // Kept loaded for the life of the process, like a library linked in.
    return all ? c : CurlLibrary{};
}

const CurlLibrary& curl() {
    static const CurlLibrary library = load();
    return library;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    return curl().global_init != nullptr ? curl().global_init(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    return curl().easy_init != nullptr ? curl().easy_init() : nullptr;
}

// Every option takes one argument, whose type libcurl reads from the option's number range.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    if (curl().easy_setopt == nullptr) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        result = curl().easy_setopt(handle, option, va_arg(args, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        result = curl().easy_setopt(handle, option, va_arg(args, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        // Any function pointer type carries the address unchanged.
        result = curl().easy_setopt(handle, option, va_arg(args, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        result = curl().easy_setopt(handle, option, va_arg(args, curl_off_t));
    } else {
        result = curl().easy_setopt(handle, option, va_arg(args, void*));
    }
    va_end(args);
    return result;
}

CURLcode curl_easy_perform(CURL* handle) {
    return curl().easy_perform != nullptr ? curl().easy_perform(handle) : CURLE_FAILED_INIT;
}

void curl_easy_cleanup(CURL* handle) {
    if (curl().easy_cleanup != nullptr) curl().easy_cleanup(handle);
}

// Every query takes one pointer to where the answer goes.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...) {
    if (curl().easy_getinfo == nullptr) return CURLE_FAILED_INIT;
    va_list args;
    va_start(args, info);
    void* answer = va_arg(args, void*);
    va_end(args);
    return curl().easy_getinfo(handle, info, answer);
}

const char* curl_easy_strerror(CURLcode code) {
    return curl().easy_strerror != nullptr ? curl().easy_strerror(code) : "libcurl could not be loaded";
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    return curl().slist_append != nullptr ? curl().slist_append(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (curl().slist_free_all != nullptr) curl().slist_free_all(list);
}

}  // extern "C"

#endif
