/*
 * Checks, row by row, which JSON arguments three readers accept, what value each one gives and the
 * exact text of each refusal; a last test pins the debug text of a hotkey. The rows go through
 * check_table, which parses the text before the reader sees it, so they cover well-formed JSON of
 * the wrong shape, not broken text. A row with a cause must be refused with exactly that text, and
 * a row without one must give the value beside it. A row with the wrong outcome ends its table
 * there, leaving later rows unrun.
 */
#include "app/records/readers.h"

#include <gtest/gtest.h>

#include <optional>

#include "reader_table.h"

namespace qv {
namespace {

using testing::check_table;

// In the object form key order doesn't matter, unknown keys are skipped whatever they hold, and
// key names are case-sensitive. An absent or null category both give nullopt, while tags must be
// present and may not be null. Strings are kept as written: " Work " keeps its spaces and an empty
// content is accepted. When several fields are missing, the first in the order title, content,
// tags is named, so {} complains about title.
TEST(ArgumentReader, CreatePromptRequest) {
    using R = CreatePromptRequest;
    // The array form is positional: title, content, category, tags. Here category can't be left
    // out, only set to null, so ["T","C"] stops at index 2 and reports length 2, although an
    // object without category is accepted.
    check_table<R>(
        read_create_prompt_request,
        {
            {R"({"title":"T","content":"C","tags":["a","b"]})",
             R{"T", "C", std::nullopt, {"a", "b"}}},
            {R"({"title":"T","content":"C","category":null,"tags":[]})",
             R{"T", "C", std::nullopt, {}}},
            {R"({"tags":[],"extra":{"title":5},"category":" Work ","content":"","title":"T"})",
             R{"T", "", " Work ", {}}},
            {R"(["T","C",null,["x"]])", R{"T", "C", std::nullopt, {"x"}}},
            {R"({"title":"T","content":"C"})", std::nullopt, "missing field `tags`"},
            {R"({})", std::nullopt, "missing field `title`"},
            {R"({"Title":"T","content":"C","tags":[]})", std::nullopt, "missing field `title`"},
            {R"({"title":"T","tags":[]})", std::nullopt, "missing field `content`"},
            {R"({"title":null,"content":"C","tags":[]})", std::nullopt,
             "invalid type: null, expected a string"},
            {R"({"title":"T","content":5,"tags":[]})", std::nullopt,
             "invalid type: integer `5`, expected a string"},
            {R"({"title":"T","content":"C","category":true,"tags":[]})", std::nullopt,
             "invalid type: boolean `true`, expected a string"},
            {R"({"title":"T","content":"C","tags":"a"})", std::nullopt,
             "invalid type: string \"a\", expected a sequence"},
            {R"({"title":"T","content":"C","tags":null})", std::nullopt,
             "invalid type: null, expected a sequence"},
            {R"({"title":"T","content":"C","tags":["a",1.5]})", std::nullopt,
             "invalid type: floating point `1.5`, expected a string"},
            {R"(["T","C"])", std::nullopt,
             "invalid length 2, expected struct CreatePromptRequest with 4 elements"},
            {R"([])", std::nullopt,
             "invalid length 0, expected struct CreatePromptRequest with 4 elements"},
            {R"(["T","C",null,[],1])", std::nullopt,
             "invalid length 5, expected fewer elements in array"},
            {R"("T")", std::nullopt,
             "invalid type: string \"T\", expected struct CreatePromptRequest"},
            {R"(null)", std::nullopt, "invalid type: null, expected struct CreatePromptRequest"},
        });
}

// Category has three states where the other fields have two. Left out it stays at its default,
// null gives Cleared, and a string gives Set, even one of blanks only. For title, content, tags
// and favorite, null means the same as leaving the field out. An empty tags list or a false
// favorite is still a value, and must not collapse into nullopt.
TEST(ArgumentReader, UpdatePromptRequest) {
    using R = UpdatePromptRequest;
    using K = CategoryChange::Kind;
    // The request that changes nothing; an empty object and one with those four fields null must
    // both equal it.
    const R none{};
    // The length reported for a short array is the index of the first position that must be
    // present, not always the element count. Category, at index 2, may be absent but tags, at
    // index 3, may not, so both ["T","C"] and ["T","C","W"] report 3. Elements are read before
    // surplus ones are noticed: six nulls fail on length, but [1,2,3,4,5,6] fails on its first
    // element.
    check_table<R>(
        read_update_prompt_request,
        {
            {R"({})", none},
            {R"({"title":null,"content":null,"tags":null,"favorite":null})", none},
            {R"({"category":null})",
             R{std::nullopt, std::nullopt, {K::Cleared, ""}, std::nullopt, std::nullopt}},
            {R"({"category":"   "})",
             R{std::nullopt, std::nullopt, {K::Set, "   "}, std::nullopt, std::nullopt}},
            {R"({"title":"T","content":"C","category":"W","tags":[],"favorite":false,"x":1})",
             R{"T", "C", {K::Set, "W"}, std::vector<std::string>{}, false}},
            {R"(["T",null,null,["a"],true])",
             R{"T", std::nullopt, {K::Cleared, ""}, std::vector<std::string>{"a"}, true}},
            {R"(["T","C"])", std::nullopt,
             "invalid length 3, expected struct UpdatePromptRequest with 5 elements"},
            {R"(["T","C","W"])", std::nullopt,
             "invalid length 3, expected struct UpdatePromptRequest with 5 elements"},
            {R"(["T","C","W",[]])", std::nullopt,
             "invalid length 4, expected struct UpdatePromptRequest with 5 elements"},
            {R"([null,null,null,null,null,null])", std::nullopt,
             "invalid length 6, expected fewer elements in array"},
            {R"([1,2,3,4,5,6])", std::nullopt, "invalid type: integer `1`, expected a string"},
            {R"({"favorite":"yes"})", std::nullopt,
             "invalid type: string \"yes\", expected a boolean"},
            {R"({"tags":{}})", std::nullopt, "invalid type: map, expected a sequence"},
            {R"({"category":7})", std::nullopt, "invalid type: integer `7`, expected a string"},
            {R"(42)", std::nullopt,
             "invalid type: integer `42`, expected struct UpdatePromptRequest"},
        });
}

// The key code must be an integer that fits 16 bits: 0 and 65535 pass, while 70000 and -1 are
// refused as invalid values.
TEST(ArgumentReader, HotkeySpec) {
    using R = HotkeySpec;
    // A number written with a fraction or an exponent is refused by type even when it is whole, so
    // 32.0 and 3e1 fail, the latter shown as 30.0. Flags take only true or false, never 1 or null.
    check_table<R>(
        read_hotkey_spec,
        {
            {R"({"ctrl":true,"shift":true,"alt":false,"vk":32})", kDefaultHotkey},
            {R"({"vk":65535,"alt":true,"shift":false,"ctrl":false,"other":[1,{}]})",
             R{false, false, true, 65535}},
            {R"([true,true,false,32])", kDefaultHotkey},
            {R"({"ctrl":true,"shift":true,"alt":false,"vk":0})", R{true, true, false, 0}},
            {R"({"ctrl":true,"shift":true,"alt":false,"vk":70000})", std::nullopt,
             "invalid value: integer `70000`, expected u16"},
            {R"({"ctrl":true,"shift":true,"alt":false,"vk":-1})", std::nullopt,
             "invalid value: integer `-1`, expected u16"},
            {R"({"ctrl":true,"shift":true,"alt":false,"vk":32.0})", std::nullopt,
             "invalid type: floating point `32.0`, expected u16"},
            {R"({"ctrl":true,"shift":true,"alt":false,"vk":3e1})", std::nullopt,
             "invalid type: floating point `30.0`, expected u16"},
            {R"({"ctrl":true,"shift":true,"alt":false,"vk":"32"})", std::nullopt,
             "invalid type: string \"32\", expected u16"},
            {R"({"ctrl":1,"shift":true,"alt":false,"vk":32})", std::nullopt,
             "invalid type: integer `1`, expected a boolean"},
            {R"({"ctrl":null,"shift":true,"alt":false,"vk":32})", std::nullopt,
             "invalid type: null, expected a boolean"},
            {R"({"ctrl":true})", std::nullopt, "missing field `shift`"},
            {R"([true,true,false])", std::nullopt,
             "invalid length 3, expected struct HotkeySpec with 4 elements"},
            {R"([true,true,false,32,0])", std::nullopt,
             "invalid length 5, expected fewer elements in array"},
            {R"("x")", std::nullopt, "invalid type: string \"x\", expected struct HotkeySpec"},
        });
}

// Each flag is true in one call and false in the other, so text with a fixed flag value can't pass
// both.
TEST(HotkeyDebugText, NamesEveryField) {
    EXPECT_EQ(hotkey_debug_text(kDefaultHotkey),
              "HotkeySpec { ctrl: true, shift: true, alt: false, vk: 32 }");
    EXPECT_EQ(hotkey_debug_text(HotkeySpec{false, false, true, 65}),
              "HotkeySpec { ctrl: false, shift: false, alt: true, vk: 65 }");
}

}  // namespace
}  // namespace qv
