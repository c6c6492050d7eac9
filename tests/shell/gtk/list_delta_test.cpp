/*
 * Checks the replies that spare a page a list it already holds. Each reply carries a tag of its
 * list; when the page sends that tag with its next call, the answer may be "kept" for an equal
 * list, "edits" against the held one, or the whole "value". SentLists remembers what it sent by
 * page and command, so the order of calls on one object matters. page_list plays the page's part
 * and rebuilds the list, which lets the tests compare results instead of the exact edits chosen.
 */
#include "shell/gtk/list_delta.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/json.h"

namespace qv::shell::gtk {
namespace {

TEST(ArrayElements, SplitsTopLevelElementsAndRefusesOtherValues) {
    struct Case {
        std::string_view text;
        std::optional<std::vector<std::string_view>> elements;
    };
    using Elements = std::vector<std::string_view>;
    // Elements are raw pieces of the text, with outer blanks cut off and inner ones left. Commas
    // and brackets inside strings must not split, and backslashes have to be read in pairs: "a\\"
    // ends at its last quote, while in "q\"] the quote is escaped, the string never closes and the
    // text is refused.
    const Case cases[] = {
        {"[]", Elements{}},
        {" [ ] ", Elements{}},
        {R"([1,"a,b]",{"x":[1,{"y":"}"}]},[2,3],null])",
         Elements{"1", R"("a,b]")", R"({"x":[1,{"y":"}"}]})", "[2,3]", "null"}},
        {R"([ "q\"],[" , 2 ])", Elements{R"("q\"],[")", "2"}},
        {R"(["a\\",["b\\\"]"],"\\\\"])", Elements{R"("a\\")", R"(["b\\\"]"])", R"("\\\\")"}},
        {R"(["q\"])", std::nullopt},
        {R"({"a":[1]})", std::nullopt},
        {"null", std::nullopt},
        {"[1,2", std::nullopt},
        {R"(["open])", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(array_elements(c.text), c.elements) << c.text;
}

// The list a page makes of `held` from a reply of SentLists, as the page script does; "kept"
// gives `held` back.
std::optional<Json> page_list(const Json& held, const std::string& reply_text) {
    Json reply = Json::parse(reply_text);
    if (reply.contains("value")) return reply["value"];
    if (reply.contains("kept")) return held;
    Json list = Json::array();
    // Edits are applied in order, each one appending to the new list, so their sequence alone
    // decides where elements end up.
    for (const Json& edit : reply["edits"]) {
        if (edit.contains("add")) {
            for (const Json& element : edit["add"]) list.push_back(element);
        } else {
            // The range is half open and counts in the held list: [1, 40] copies elements 1 to 39,
            // which is all it takes to delete the first of 40.
            for (std::size_t i = edit["keep"][0]; i < edit["keep"][1].get<std::size_t>(); ++i) {
                list.push_back(held.at(i));
            }
        }
    }
    // The stated length guards against edits applied to the wrong list; a mismatch gives nothing,
    // and the callers fail on that.
    if (list.size() != reply["length"].get<std::size_t>()) return std::nullopt;
    return list;
}

// Makes elements `from` up to but not including `to`. A non-empty `marked` retitles the middle one
// and leaves its id alone, so list_text(0, 40, "Changed") differs from list_text(0, 40) in element
// 20 only. Marking needs a list with at least one element.
std::string list_text(int from, int to, std::string_view marked = "") {
    Json list = Json::array();
    for (int i = from; i < to; ++i) {
        Json prompt = Json::object();
        prompt["id"] = fmt::format("p{}", i);
        prompt["title"] = fmt::format("Title {}", i);
        list.push_back(std::move(prompt));
    }
    if (!marked.empty()) list[list.size() / 2]["title"] = marked;
    return to_compact_json(list);
}

TEST(SentLists, AnswersAPageThatHoldsTheLastListWithTheSmallestReplyThatMakesTheNewOne) {
    struct Case {
        const char* name;
        std::string now;
        const char* kind;  // "value", "edits" or "kept"
    };
    const std::string first = list_text(0, 40);
    Json moved = Json::parse(first);
    // The copy in front makes 41 elements, and erasing the last one brings back 40: p39, then p0
    // to p38.
    moved.insert(moved.begin(), moved[39]);
    moved.erase(moved.end() - 1);
    // An emptied list is still sent as edits, with length 0. The list of p100 to p139 shares
    // nothing with the held one, so edits would save nothing and the whole value is sent.
    const Case cases[] = {
        {"unchanged", first, "kept"},
        {"one changed", list_text(0, 40, "Changed"), "edits"},
        {"last moved to the front", to_compact_json(moved), "edits"},
        {"one added in front", list_text(-1, 40), "edits"},
        {"one deleted", list_text(1, 40), "edits"},
        {"emptied", "[]", "edits"},
        {"all new", list_text(100, 140), "value"},
        {"not a list", R"({"a":1})", "value"},
    };
    for (const Case& c : cases) {
        SentLists sent;
        // The empty tag says that the page holds nothing yet. This call makes `first` the list
        // that the next reply is measured against.
        std::string whole = sent.reply("main", "list_prompts", first, "");
        const std::string tag = Json::parse(whole)["tag"];
        EXPECT_EQ(tag, reply_tag(first));
        std::string reply = sent.reply("main", "list_prompts", c.now, tag);
        Json parsed = Json::parse(reply);
        EXPECT_TRUE(parsed.contains(c.kind)) << c.name << ": " << reply;
        EXPECT_EQ(parsed["tag"].get<std::string>(), reply_tag(c.now)) << c.name;
        if (std::string_view(c.kind) == "edits") {
            // Edits name the list they start from, so they can be matched with the copy the page
            // holds.
            EXPECT_EQ(parsed["from"].get<std::string>(), tag) << c.name;
        }
        const std::optional<Json> made = page_list(Json::parse(first), reply);
        ASSERT_TRUE(made) << c.name << ": " << reply;
        EXPECT_EQ(*made, Json::parse(c.now)) << c.name;
    }
}

TEST(SentLists, SendsTheWholeValueToAPageThatHoldsAnotherOne) {
    SentLists sent;
    const std::string first = list_text(0, 10);
    const std::string tag = Json::parse(sent.reply("main", "list_prompts", first, ""))["tag"];
    const std::string now = list_text(0, 10, "Changed");
    // Another page, another command, a tag of nothing sent, a page started again.
    EXPECT_TRUE(Json::parse(sent.reply("palette", "list_prompts", now, tag)).contains("value"));
    EXPECT_TRUE(Json::parse(sent.reply("main", "get_all_tags", now, tag)).contains("value"));
    EXPECT_TRUE(Json::parse(sent.reply("main", "list_prompts", now, "0123")).contains("value"));
    const std::string again = Json::parse(sent.reply("main", "list_prompts", first, ""))["tag"];
    // Just before this, `first` was sent again and its tag would have been honoured. After the
    // forget the same tag no longer counts.
    sent.forget("main");
    EXPECT_TRUE(Json::parse(sent.reply("main", "list_prompts", now, again)).contains("value"));
    // What was last sent is what the page holds: edits follow the last reply, kept or not.
    const std::string last = Json::parse(sent.reply("main", "list_prompts", now, ""))["tag"];
    EXPECT_TRUE(Json::parse(sent.reply("main", "list_prompts", first, last)).contains("edits"));
}

TEST(SentLists, GivesEachPageEditsOfItsOwnCopyWhenTheyAskInTurn) {
    SentLists sent;
    // The two pages start from lists that differ in the title of element 15. The new list changes
    // that title again and adds a 31st element, so edits worked out for one page would not
    // describe the other page's starting point.
    const std::string first = list_text(0, 30);
    const std::string older = list_text(0, 30, "Older");
    const std::string main_tag = Json::parse(sent.reply("main", "list_prompts", first, ""))["tag"];
    const std::string palette_tag =
        Json::parse(sent.reply("palette", "list_prompts", older, ""))["tag"];
    const std::string now = list_text(0, 31, "Changed");
    // The same text in another string, with another list sent between the two pages' calls.
    const std::string now_again = now;
    const std::string to_main = sent.reply("main", "list_prompts", now, main_tag);
    (void)sent.reply("main", "get_all_tags", R"(["a","b"])", "");
    const std::string to_palette = sent.reply("palette", "list_prompts", now_again, palette_tag);
    // Each reply is applied to the list its own page held, and both have to arrive at the same new
    // list.
    for (const auto& [held, reply] : {std::pair{first, to_main}, std::pair{older, to_palette}}) {
        ASSERT_TRUE(Json::parse(reply).contains("edits")) << reply;
        const std::optional<Json> made = page_list(Json::parse(held), reply);
        ASSERT_TRUE(made) << reply;
        EXPECT_EQ(*made, Json::parse(now));
    }
}

}  // namespace
}  // namespace qv::shell::gtk
