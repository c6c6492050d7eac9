#pragma once
// The embedded page assets: every file of the built pages, brotli-compressed into the program at
// build time, found by request path. Nothing is decompressed until it is served.
#include <optional>
#include <string>
#include <string_view>

namespace qv::config {

struct ServedAsset {
    std::string key;        // the table key that was found, e.g. "/index.html"
    std::string mime_type;  // from the key's extension
    std::string body;       // decompressed bytes
    std::optional<std::string> csp;  // for ".html" keys: the policy with the script hashes
};

// Resolves a request path as the page scheme sees it ("/", "/palette", "/assets/x.js"):
// trailing slash, percent-decoding, then the key, key + ".html", key + "/index.html",
// "/index.html". Empty only when the table has no "/index.html".
std::optional<ServedAsset> serve_asset(std::string_view request_path, std::string_view base_csp);

}  // namespace qv::config
