/*
 * Checks the helpers that prepare the embedded pages: finding the text of script elements and
 * turning it into policy sources, ordering scripts by file name, and searching for a seed that
 * gives each key its own slot. The last test feeds the search result into config::AssetIndex, so
 * the builder and the lookup must agree on the hash.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "config/asset_index.h"
#include "tools/asset_gen/script_hashes.h"
#include "tools/asset_gen/seed_search.h"

namespace qv::asset_gen {
namespace {

TEST(InlineScripts, TextsOfEveryScriptElement) {
    struct Case {
        const char* html;
        std::vector<std::string_view> texts;
    };
    // A script loaded by address still yields one entry, an empty text. Tag names match in either
    // case and with a space before the closing bracket, line breaks in the text are kept, longer
    // names such as "scripts" do not match, and an unclosed element yields nothing.
    const Case cases[] = {
        {R"(<head><script type="module" crossorigin src="/assets/main-x.js"></script></head>)",
         {""}},
        {"<script>a()</script><p>x</p><SCRIPT type=x>\nb()\n</Script >", {"a()", "\nb()\n"}},
        {"<scripts>no</scripts><noscript>x</noscript>", {}},
        {"<p>no scripts</p>", {}},
        {"<script>unclosed", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(inline_script_texts(c.html), c.texts);
    }
    // Both elements have an empty text and so the same hash, which is listed once.
    EXPECT_EQ(page_script_sources("<script src=a></script><script src=b></script>"),
              std::vector<std::string>{"'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"});
}

TEST(ScriptOrder, ByFileNameIgnoringCase) {
    const std::vector<std::string> ordered = {"/assets/app-CahVOgxj.js",
                                              "/assets/CategoryManager-W2SAUQt-.js",
                                              "/assets/event-xjODsbfP.js",
                                              "/assets/InfiniteScrollTrigger-Cw-1l0Re.js",
                                              "/assets/main--gWKx617.js",
                                              "/assets/palette-3E5ew8E4.js",
                                              "/assets/palette-rJ1ZIaO4.js",
                                              "/assets/rotate-ccw-DkBxZIRF.js",
                                              "/assets/SettingsModal-jbSndD9y.js",
                                              "/assets/TagManager-DLywKQsU.js",
                                              "/assets/VersionHistoryModal-Bg-wrMV0.js",
                                              "/window-BX5cwqRn.js"};
    auto shuffled = ordered;
    // The fixed seed repeats the same shuffle on every run of a build.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    std::sort(shuffled.begin(), shuffled.end(),
              [](const std::string& a, const std::string& b) { return file_name_less(a, b); });
    EXPECT_EQ(shuffled, ordered);
    // Names equal but for case still order strictly.
    EXPECT_NE(file_name_less("/a/X.js", "/a/x.js"), file_name_less("/a/x.js", "/a/X.js"));
}

TEST(SeedSearch, EveryKeyOwnsItsSlot) {
    std::vector<std::string> keys;
    for (int i = 0; i < 300; ++i) keys.push_back("/assets/chunk-" + std::to_string(i) + ".js");
    auto index = build_index(keys);
    ASSERT_TRUE(index);
    config::AssetIndex lookup{index->seed, index->slots};
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(lookup.candidate(keys[i]), int(i));

    // Equal keys hash alike under every seed, so the search has to end with no result rather than
    // go on trying.
    keys.push_back(keys.front());
    EXPECT_FALSE(build_index(keys));  // duplicate keys have no perfect hash
}

}  // namespace
}  // namespace qv::asset_gen
