/*
 * Turns a request path into a decompressed page file with its MIME type and, for HTML, its own
 * content-security policy. serve_asset normalises the path, tries several keys through find_asset,
 * unpacks the first match and has page_policy add the script hashes. The tables are constant and
 * nothing is cached, so each request decompresses its file anew.
 */
#include "config/assets.h"

#include <brotli/decode.h>

#include <array>

#include "config/asset_table.h"

namespace qv::config {
namespace {

bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%XX" becomes its byte; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%2" is copied as it is. "%20" gives
        // 2 * 16 + 0 = 32, a space. Decoded bytes are not scanned again: "%2541" becomes "%41",
        // not "A".
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::string> decompress(std::string_view stream) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!state) return std::nullopt;
    std::string out;
    std::array<std::uint8_t, 64 * 1024> buffer{};
    auto next_in = reinterpret_cast<const std::uint8_t*>(stream.data());
    std::size_t avail_in = stream.size();
    BrotliDecoderResult result;
    // Each round offers the whole buffer and appends only what was written: with 1,000 of the
    // 65,536 bytes left over, 64,536 are added. All input is supplied at the start, so a request
    // for more input means a truncated stream; it ends the loop and counts as failure.
    do {
        std::uint8_t* next_out = buffer.data();
        std::size_t avail_out = buffer.size();
        result = BrotliDecoderDecompressStream(state, &avail_in, &next_in, &avail_out, &next_out,
                                               nullptr);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
    } while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(state);
    // Trailing bytes after the end of the stream mean the entry is not what the generator wrote.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    return out;
}

}  // namespace

std::optional<AssetEntry> find_asset(std::string_view key) {
    const auto& table = asset_table();
    // A key that is not in the table can still hash to an occupied slot, so the comparison below
    // is what decides a match.
    int i = table.entry_index.candidate(key);
    if (i < 0 || table.entries[static_cast<std::size_t>(i)].key != key) return std::nullopt;
    return table.entries[static_cast<std::size_t>(i)];
}

std::span<const std::string_view> page_script_hashes(std::string_view key) {
    const auto& table = asset_table();
    int i = table.page_index.candidate(key);
    if (i < 0 || table.pages[static_cast<std::size_t>(i)].page != key) return {};
    return table.pages[static_cast<std::size_t>(i)].sources;
}

std::string_view mime_type_for(std::string_view key) {
    if (ends_with(key, ".html")) return "text/html";
    if (ends_with(key, ".js")) return "text/javascript";
    if (ends_with(key, ".css")) return "text/css";
    if (ends_with(key, ".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

std::string page_policy(std::string_view base_csp, std::string_view page_key) {
    std::string hashes;
    for (auto source : asset_table().global_script_hashes) (hashes += ' ') += source;
    for (auto source : page_script_hashes(page_key)) (hashes += ' ') += source;

    // Directives are separated by ';'; find the one named script-src.
    std::size_t start = 0;
    while (start <= base_csp.size()) {
        std::size_t end = base_csp.find(';', start);
        if (end == std::string_view::npos) end = base_csp.size();
        std::string_view directive = base_csp.substr(start, end - start);
        std::size_t lead = directive.find_first_not_of(' ');
        // "script-src" has 10 characters; the one after it must be a space or the end, so that
        // "script-src-elem" is not taken for it.
        if (lead != std::string_view::npos && directive.substr(lead).starts_with("script-src") &&
            (directive.size() == lead + 10 || directive[lead + 10] == ' ')) {
            // The hashes go after " 'self'", 7 characters long, or directly after the name if it
            // is absent. In "default-src 'self'; script-src 'self'" the directive starts at 19 and
            // " 'self'" at 11 within it, so they go in at 19 + 11 + 7 = 37. Each hash brings its
            // own leading space.
            std::size_t self = directive.find(" 'self'", lead + 10);
            std::size_t at = start + (self == std::string_view::npos ? lead + 10 : self + 7);
            std::string policy(base_csp);
            policy.insert(at, hashes);
            return policy;
        }
        start = end + 1;
    }
    return std::string(base_csp);
}

std::optional<ServedAsset> serve_asset(std::string_view request_path, std::string_view base_csp) {
    if (ends_with(request_path, "/")) request_path.remove_suffix(1);
    std::string path = percent_decode(request_path);
    if (path.empty())
        path = "index.html";
    else if (path.front() == '/')
        path.erase(0, 1);
    const std::string key = "/" + path;

    // The first key found wins: "/palette" misses as it stands and matches "/palette.html". The
    // last candidate makes an unknown path, even a missing script, answer with the index page
    // instead of an error.
    for (const std::string& candidate :
         {key, key + ".html", key + "/index.html", std::string("/index.html")}) {
        auto entry = find_asset(candidate);
        if (!entry) continue;
        auto body = decompress(entry->brotli);
        // A damaged entry ends the search; falling through would serve a different page under this
        // path.
        if (!body) return std::nullopt;
        ServedAsset served{candidate, std::string(mime_type_for(candidate)), std::move(*body), {}};
        if (ends_with(candidate, ".html")) served.csp = page_policy(base_csp, candidate);
        return served;
    }
    return std::nullopt;
}

}  // namespace qv::config
