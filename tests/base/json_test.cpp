/*
 * Fixes the exact output of the compact and indented JSON writers, including how they treat bytes
 * that are not UTF-8.
 */
#include "base/json.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(JsonWriter, CompactFormHasNoBlanksAndEscapesOnlyWhatItMust) {
    Json value = Json::object();
    // "z" is added before "a" and must come out first: members keep insertion order and are not
    // sorted.
    value["z"] = Json::array({1, -2, true, nullptr});
    value["a"] = "tab\there \x01 \x1f \b\f\n\r \"q\" \\ / é 日本";
    value["empty"] = Json::object();
    EXPECT_EQ(to_compact_json(value),
              R"({"z":[1,-2,true,null],"a":"tab\there \u0001 \u001f \b\f\n\r \"q\" \\ / é 日本",)"
              R"("empty":{}})");
}

TEST(JsonWriter, IndentedFormUsesTwoBlanksAndNoFinalLineBreak) {
    Json value = Json::array();
    // An empty array stays on one line as [] even in the indented form.
    value.push_back(Json::object({{"tags", Json::array()}, {"n", 1}}));
    value.push_back(Json::array({"x"}));
    EXPECT_EQ(to_indented_json(value),
              "[\n"
              "  {\n"
              "    \"tags\": [],\n"
              "    \"n\": 1\n"
              "  },\n"
              "  [\n"
              "    \"x\"\n"
              "  ]\n"
              "]");
    EXPECT_EQ(to_indented_json(Json::array()), "[]");
}

TEST(JsonWriter, InvalidUtf8IsReplacedRatherThanFailing) {
    // The literal is split because "b" would otherwise be read as another hex digit of \xff. The
    // bad byte becomes U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(to_compact_json(Json("a\xff"
                                   "b")),
              "\"a\xEF\xBF\xBD"
              "b\"");
}

}  // namespace
}  // namespace qv
