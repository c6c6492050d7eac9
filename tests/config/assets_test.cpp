/*
 * Checks the embedded asset table and the code that serves it against the built pages on disk. The
 * files under QV_UI_DIST are read again and the script hashes recomputed here with libsodium, so
 * the expected values do not come from the table under test. The directory must hold the same
 * build the table was generated from; otherwise the counts, bytes and hashes differ.
 */
#include "config/assets.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "config/app_context.h"
#include "config/asset_table.h"

namespace qv::config {
namespace {

namespace fs = std::filesystem;

// The built pages the table was generated from: key -> bytes.
std::map<std::string, std::string> built_pages() {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(QV_UI_DIST)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // Forms the key as the table does: the path below the build directory, with forward
        // slashes and a leading one, such as "/assets/main.js".
        files["/" + fs::relative(e.path(), QV_UI_DIST).generic_string()] = bytes.str();
    }
    return files;
}

std::string sha256_source(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // The length macro counts the terminating NUL, 45 for a 32-byte digest, so the buffer can be
    // read as a C string below.
    char text[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(text) + "'";
}

std::string lower(std::string s) {
    // The parameter is unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

TEST(ServeAsset, RequestPathsFindTheirEntries) {
    // "/pal%65tte" decodes to "/palette" and then finds the page with ".html" added. The decoded
    // NUL in "/palette%00" stays part of the name; a path cut off there would find the palette
    // instead of the fallback.
    const std::pair<const char*, const char*> cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index", "/index.html"},
        {"/palette", "/palette.html"},
        {"/palette/", "/palette.html"},
        {"/palette.html", "/palette.html"},
        {"/pal%65tte", "/palette.html"},  // percent-decoded
        {"/palette%2ehtml", "/palette.html"},
        {"/quorvinel.svg", "/quorvinel.svg"},
        {"/no/such/page", "/index.html"},     // the fallback
        {"/../palette.html", "/index.html"},  // keys are exact; nothing walks a path
        {"/%zz", "/index.html"},
        {"/palette%00", "/index.html"},
    };
    for (auto [request, key] : cases) {
        SCOPED_TRACE(request);
        auto served = serve_asset(request, "default-src 'self'");
        ASSERT_TRUE(served);
        EXPECT_EQ(served->key, key);
    }
}

TEST(ServeAsset, EveryBuiltFileIsServedUnchangedWithItsType) {
    const std::map<std::string, std::string> types = {{".html", "text/html"},
                                                      {".js", "text/javascript"},
                                                      {".css", "text/css"},
                                                      {".svg", "image/svg+xml"}};
    auto files = built_pages();
    // Guards against an empty or wrong directory, for which the loop below would check nothing.
    ASSERT_GE(files.size(), 5u);
    EXPECT_EQ(asset_table().entries.size(), files.size());
    for (const auto& [key, bytes] : files) {
        SCOPED_TRACE(key);
        auto served = serve_asset(key, "default-src 'self'");
        ASSERT_TRUE(served);
        // An unknown key falls back to the index page, so getting an answer proves little; the key
        // shows that the file's own entry was found.
        EXPECT_EQ(served->key, key);
        EXPECT_TRUE(served->body == bytes);
        auto ext = fs::path(key).extension().string();
        // A build with a new kind of file stops here until its type is added to the map above.
        ASSERT_TRUE(types.contains(ext));
        EXPECT_EQ(served->mime_type, types.at(ext));
        EXPECT_EQ(served->csp.has_value(), ext == ".html");
    }
    EXPECT_EQ(mime_type_for("/robots.txt"), "application/octet-stream");
}

TEST(ServeAsset, PagePolicyListsEveryScriptHashThenThePagesOwn) {
    // Recomputed from the build output: every script file, by file name ignoring case.
    std::vector<std::pair<std::string, std::string>> scripts;  // lower-cased name, bytes
    // Pairs sort by their first member, so the lower-cased file name decides the order and the
    // bytes only break ties.
    for (const auto& [key, bytes] : built_pages())
        if (key.ends_with(".js")) scripts.emplace_back(lower(fs::path(key).filename()), bytes);
    ASSERT_FALSE(scripts.empty());
    std::sort(scripts.begin(), scripts.end());
    std::string hashes;
    for (const auto& s : scripts) hashes += " " + sha256_source(s.second);
    // The page's one script element loads by address, so its text is empty.
    hashes += " " + sha256_source("");

    const std::string base = build_app_context().csp;
    for (const char* page : {"/palette.html", "/index.html"}) {
        SCOPED_TRACE(page);
        auto served = serve_asset(page, base);
        ASSERT_TRUE(served && served->csp);
        std::string expected = base;
        // "script-src 'self'" is 17 characters long, so the hashes go right behind the closing
        // quote and before the ";". Each hash brings its own leading space. Their order matters,
        // because the full policy is compared.
        expected.insert(expected.find("script-src 'self'") + 17, hashes);
        EXPECT_EQ(*served->csp, expected);
    }
}

TEST(PagePolicy, InsertsAfterSelfOrAfterTheNameAndLeavesOtherPoliciesAlone) {
    const std::string hash = std::string(asset_table().global_script_hashes.front());
    // The hash goes between 'self' and blob:. Without 'self' it follows the directive name, and
    // script-src-elem must not be taken for script-src.
    EXPECT_TRUE(page_policy("default-src 'none'; script-src 'self' blob:", "/palette.html")
                    .starts_with("default-src 'none'; script-src 'self' " + hash));
    EXPECT_TRUE(
        page_policy("script-src https://x", "/index.html").starts_with("script-src " + hash));
    EXPECT_EQ(page_policy("default-src 'self'; script-src-elem 'self'", "/index.html"),
              "default-src 'self'; script-src-elem 'self'");
    // A key that is no page adds the global hashes only.
    auto global = page_policy("script-src 'self'", "/quorvinel.svg");
    // Counts quotes: two for 'self' and two for each hash. With 3 global hashes that makes 8; a
    // page's own hash would make it 10.
    EXPECT_EQ(std::count(global.begin(), global.end(), '\''),
              2 + 2 * static_cast<long>(asset_table().global_script_hashes.size()));
}

}  // namespace
}  // namespace qv::config
