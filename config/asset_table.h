#pragma once
// The table of embedded page files as the generator writes it (one brotli stream per file), and
// the script hashes for the pages' content-security policy. All of it is constant data compiled
// into the program; lookups allocate nothing and decompress nothing.
#include <optional>
#include <span>
#include <string_view>

#include "config/asset_index.h"

namespace qv::config {

struct AssetEntry {
    std::string_view key;     // "/index.html", "/assets/main-AbCd1234.js"
    std::string_view brotli;  // the whole file as one brotli stream
};

struct PageScriptHashes {
    std::string_view page;                      // "/index.html"
    std::span<const std::string_view> sources;  // "'sha256-...'" of each inline script element
};

struct AssetTable {
    std::span<const AssetEntry> entries;
    AssetIndex entry_index;
    // One source per script file (keys ending in ".js"), ordered by file name ignoring case.
    std::span<const std::string_view> global_script_hashes;
    std::span<const PageScriptHashes> pages;
    AssetIndex page_index;
};

// Defined in the generated source.
const AssetTable& asset_table();

// The entry stored under exactly `key`.
std::optional<AssetEntry> find_asset(std::string_view key);

// The script-src sources of the page stored under `key`; empty for a key that is no page.
std::span<const std::string_view> page_script_hashes(std::string_view key);

}  // namespace qv::config
