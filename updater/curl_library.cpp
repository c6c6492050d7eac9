/*
 * Loads libcurl at run time and hands out a table of its functions. The first call to curl_library
 * opens the library, looks up each function by name and runs curl's global initialisation; later
 * calls share that result.
 */
#include "updater/curl_library.h"

#include <dlfcn.h>

namespace qv::updater {
namespace {

// The library's name for programs built against its version-4 interface, which its headers are.
constexpr const char* kSoname = "libcurl.so.4";

// Function is deduced from the table's field, whose type comes from curl's header, so callers keep
// the declared signatures.
template <typename Function>
bool find(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    return function != nullptr;
}

std::expected<CurlLibrary, std::string> load() {
    // Its symbols stay out of the global scope, so other libraries' lookups never search them.
    void* handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return std::unexpected(std::string(dlerror()));
    CurlLibrary curl{};
    // The chain stops at the first missing name, so the table is usable only when the whole chain
    // succeeds.
    const bool found = find(handle, "curl_global_init", curl.global_init) &&
                       find(handle, "curl_easy_init", curl.easy_init) &&
                       find(handle, "curl_easy_cleanup", curl.easy_cleanup) &&
                       find(handle, "curl_easy_setopt", curl.easy_setopt) &&
                       find(handle, "curl_easy_perform", curl.easy_perform) &&
                       find(handle, "curl_easy_getinfo", curl.easy_getinfo) &&
                       find(handle, "curl_easy_strerror", curl.easy_strerror) &&
                       find(handle, "curl_slist_append", curl.slist_append) &&
                       find(handle, "curl_slist_free_all", curl.slist_free_all);
    if (!found) return std::unexpected(std::string(kSoname) + " lacks a function");
    // Must precede the other curl calls, and goes through the table like them.
    if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        return std::unexpected(std::string(kSoname) + " could not be initialised");
    }
    return curl;
}

}  // namespace

std::expected<const CurlLibrary*, std::string> curl_library() {
    // A static local is initialised once, with concurrent callers waiting for it. A failure is
    // kept too: later calls return the same error without another attempt.
    static const std::expected<CurlLibrary, std::string> loaded = load();
    if (!loaded) return std::unexpected(loaded.error());
    return &*loaded;
}

}  // namespace qv::updater
