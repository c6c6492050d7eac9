/*
 * Lists the hash sources a page's content security policy needs for its inline scripts, and orders
 * keys by file name. page_script_sources takes the texts found by inline_script_texts, hashes each
 * with sha256_source and drops repeats.
 */
#include "tools/asset_gen/script_hashes.h"

#include <sodium.h>

#include <algorithm>
#include <array>

namespace qv::asset_gen {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Position of `needle` (lower case) in `hay` at or after `from`, ignoring ASCII case.
std::size_t find_nocase(std::string_view hay, std::string_view needle, std::size_t from) {
    if (needle.size() > hay.size()) return std::string_view::npos;
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        bool match = true;
        for (std::size_t j = 0; j < needle.size() && match; ++j)
            match = lower(hay[i + j]) == needle[j];
        if (match) return i;
    }
    return std::string_view::npos;
}

std::string_view file_name(std::string_view key) {
    auto slash = key.rfind('/');
    return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

}  // namespace

std::string sha256_source(std::string_view bytes) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size());
    std::array<char,
               sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)>
        text{};
    // The buffer length includes the terminating zero, so the array can be read as a C string
    // afterwards.
    sodium_bin2base64(text.data(), text.size(), digest.data(), digest.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(text.data()) + "'";
}

// The views point into `html`, which must outlive them. For "<script>a</script>" the tag closes at
// index 7 and the end tag starts at 9, so the text is the one character at 8 and the search
// resumes at 17.
std::vector<std::string_view> inline_script_texts(std::string_view html) {
    std::vector<std::string_view> texts;
    std::size_t pos = 0;
    while ((pos = find_nocase(html, "<script", pos)) != std::string_view::npos) {
        std::size_t after = pos + 7;
        // "<scripts>" or "<script-x>" is another element.
        if (after < html.size() && html[after] != '>' && html[after] != ' ' &&
            html[after] != '\t' && html[after] != '\n' && html[after] != '\r' &&
            html[after] != '/') {
            pos = after;
            continue;
        }
        std::size_t open_end = html.find('>', after);
        if (open_end == std::string_view::npos) break;
        std::size_t close = find_nocase(html, "</script", open_end + 1);
        // An unclosed script ends the scan; the texts found before it are still returned.
        if (close == std::string_view::npos) break;
        // The bytes are kept exactly, whitespace included, since the hash covers them all. An
        // element without content gives an empty text, which is hashed too.
        texts.push_back(html.substr(open_end + 1, close - open_end - 1));
        pos = close + 8;
    }
    return texts;
}

std::vector<std::string> page_script_sources(std::string_view html) {
    std::vector<std::string> sources;
    for (auto text : inline_script_texts(html)) {
        auto source = sha256_source(text);
        // Keeps the first occurrence, so the result follows page order.
        if (std::find(sources.begin(), sources.end(), source) == sources.end())
            sources.push_back(std::move(source));
    }
    return sources;
}

bool file_name_less(std::string_view a, std::string_view b) {
    auto fa = file_name(a), fb = file_name(b);
    auto by_lower = [](char x, char y) { return lower(x) < lower(y); };
    if (std::lexicographical_compare(fa.begin(), fa.end(), fb.begin(), fb.end(), by_lower))
        return true;
    if (std::lexicographical_compare(fb.begin(), fb.end(), fa.begin(), fa.end(), by_lower))
        return false;
    // Names equal but for case fall back to the full key: "a/x.js" sorts before "b/X.js".
    // Different keys therefore never tie.
    return a < b;
}

}  // namespace qv::asset_gen
