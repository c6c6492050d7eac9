#pragma once
// libcurl, loaded on the first request instead of at start: with its TLS stack it brings a dozen
// libraries that every start would otherwise map, relocate and search for symbols, for a program
// that asks for updates now and then.
#include <curl/curl.h>

#include <expected>
#include <string>

namespace qv::updater {

struct CurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

// The library, loaded and initialised once for the process (safe from any thread), or why it
// cannot be loaded. It stays loaded until the process ends.
std::expected<const CurlLibrary*, std::string> curl_library();

}  // namespace qv::updater
