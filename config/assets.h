#pragma once
// The embedded page assets: every file of the built pages, brotli-compressed into the program at
// build time, found by request path. Nothing is decompressed until it is served.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::config {

struct ServedAsset {
    std::string key;                 // the table key that was found, e.g. "/index.html"
    std::string mime_type;           // from the key's extension
    std::string body;                // decompressed bytes
    std::optional<std::string> csp;  // for ".html" keys: the policy with the script hashes
};

// Resolves a request path as the page scheme sees it ("/", "/palette", "/assets/x.js"; the URI's
// path without query or fragment): trailing slash, percent-decoding, then the key,
// key + ".html", key + "/index.html", "/index.html". Empty only when the table has no
// "/index.html" or the found entry does not decompress (a broken build). Never reads the disk.
std::optional<ServedAsset> serve_asset(std::string_view request_path, std::string_view base_csp);

// `base_csp` with the script hashes of the page stored under `page_key` inserted into
// "script-src" right after "'self'": first the hash of every script file, then the page's own.
// Every other directive stays as it is.
std::string page_policy(std::string_view base_csp, std::string_view page_key);

// "text/html", "text/javascript", "text/css", "image/svg+xml" by the key's extension;
// "application/octet-stream" for any other.
std::string_view mime_type_for(std::string_view key);

}  // namespace qv::config
