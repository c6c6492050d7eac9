/*
 * Tests the reader that parses JSON text and also lists faults a plain parser would pass over:
 * repeated keys and integers too wide for 64 bits. Such a fault does not fail the read; the caller
 * gets a value together with the faults and decides. Text that is not JSON at all gives an error
 * with no value. member_holding then maps a fault back to the member of a call's arguments that
 * contains it.
 */
#include "base/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

using Kind = JsonFault::Kind;
using Names = std::vector<std::string>;

TEST(JsonReader, ReadsWhatTheParserReadsWhenTheTextSaysEachThingOnce) {
    for (const char* text : {
             R"({"cmd":"create_prompt","args":{"request":{"title":"t","tags":["a","b"]}}})",
             R"([1,-2,18446744073709551615,-9223372036854775808,1.5,2e1,20.0,true,null,"x"])",
             R"({"a":{"b":1},"c":{"b":2},"d":[{"b":3},{"b":4}]})",
             R"( "text with \u0000 escaped" )",
             "{}",
         }) {
        const auto read = read_json_text(text);
        ASSERT_TRUE(read) << text << ": " << read.error();
        EXPECT_EQ(read->value, Json::parse(text)) << text;
        EXPECT_TRUE(read->faults.empty()) << text;
        // The dump also exposes differences that comparing values may hide, such as 20.0 turning
        // into 20.
        EXPECT_EQ(read->value.dump(), Json::parse(text).dump()) << text;  // member order kept
    }
}

TEST(JsonReader, ARepeatedKeyInAnyObjectIsAFaultAndTheFirstValueStays) {
    struct Case {
        std::string text;
        // The names leading from the root to the repeated key, the key itself last.
        Names members;
        // Counts the containers open around the key, arrays included. In the third case the root
        // object, the array and the inner object give 3, though only two names, x and k, lie on
        // the path.
        std::size_t depth;
        Json value;
    };
    const Case cases[] = {
        {R"({"cmd":"count_prompts","cmd":"delete_prompt","args":{"id":"x"}})",
         {"cmd"},
         1,
         Json::parse(R"({"cmd":"count_prompts","args":{"id":"x"}})")},
        {R"({"args":{"request":{"title":"a","content":"c","title":"b"}}})",
         {"args", "request", "title"},
         3,
         Json::parse(R"({"args":{"request":{"title":"a","content":"c"}}})")},
        // Arrays on the way add no name.
        {R"({"x":[0,{"k":1,"k":[2]}]})", {"x", "k"}, 3, Json::parse(R"({"x":[0,{"k":1}]})")},
    };
    for (const auto& c : cases) {
        const auto read = read_json_text(c.text);
        ASSERT_TRUE(read) << c.text;
        ASSERT_EQ(read->faults.size(), 1u) << c.text;
        const JsonFault& fault = read->faults[0];
        EXPECT_EQ(fault.kind, Kind::RepeatedKey);
        EXPECT_EQ(fault.written, c.members.back());
        EXPECT_EQ(fault.members, c.members) << c.text;
        EXPECT_EQ(fault.depth, c.depth) << c.text;
        EXPECT_EQ(fault.cause(), "duplicate field `" + c.members.back() + "`");
        // The later value is dropped and the first stays, so the first case still reads as
        // count_prompts.
        EXPECT_EQ(read->value, c.value) << c.text;
    }

    // Faults inside a repeated member's value are told too, named through the repeated key.
    const auto nested = read_json_text(R"({"a":1,"a":{"b":1,"b":2,"c":18446744073709551616}})");
    ASSERT_TRUE(nested);
    // One fault for the second "a", one for the second "b" and one for the integer in "c". The
    // whole second value is discarded, yet its faults are still reported.
    ASSERT_EQ(nested->faults.size(), 3u);
    EXPECT_EQ(nested->faults[1].members, (Names{"a", "b"}));
    EXPECT_EQ(nested->faults[2].members, (Names{"a", "c"}));
    EXPECT_EQ(nested->value, Json::parse(R"({"a":1})"));
}

// The limits are tested one step outside: 18446744073709551616 is 2^64, one above the largest
// unsigned value, and -9223372036854775809 is one below the smallest signed one. An array element
// is reported under the member that holds the array, and a bare top-level number has no field to
// name.
TEST(JsonReader, AnIntegerBeyondSixtyFourBitsIsAFaultNamingItsField) {
    struct Case {
        std::string text;
        std::string written;
        std::string cause;
    };
    const Case cases[] = {
        {R"({"args":{"versionId":18446744073709551616}})", "18446744073709551616",
         "invalid value: integer `18446744073709551616` in field `versionId`, expected a 64-bit "
         "integer"},
        {R"({"spec":{"vk":-9223372036854775809}})", "-9223372036854775809",
         "invalid value: integer `-9223372036854775809` in field `vk`, expected a 64-bit integer"},
        {R"({"tags":[1,100000000000000000000000000000]})", "100000000000000000000000000000",
         "invalid value: integer `100000000000000000000000000000` in field `tags`, expected a "
         "64-bit integer"},
        {"18446744073709551616", "18446744073709551616",
         "invalid value: integer `18446744073709551616`, expected a 64-bit integer"},
    };
    for (const auto& c : cases) {
        const auto read = read_json_text(c.text);
        ASSERT_TRUE(read) << c.text;
        ASSERT_EQ(read->faults.size(), 1u) << c.text;
        EXPECT_EQ(read->faults[0].kind, Kind::WideInteger);
        EXPECT_EQ(read->faults[0].written, c.written);
        EXPECT_EQ(read->faults[0].cause(), c.cause);
    }
    // Numbers written with a fraction or an exponent are floating point by their own account.
    for (const char* text : {"18446744073709551616.0", "1.8446744073709552e19", "1E30", "-0.5"}) {
        const auto read = read_json_text(text);
        ASSERT_TRUE(read) << text;
        EXPECT_TRUE(read->faults.empty()) << text;
    }
}

TEST(JsonReader, TextThatIsNotJsonSaysWhere) {
    struct Case {
        // A std::string with an explicit length, because a NUL inside the text would end a C
        // string early.
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        // The parser alone would take the NUL for the end and read the first object.
        {std::string(R"({"cmd":"create_prompt"})"
                     "\0"
                     R"({"cmd":"delete_prompt"} garbage)",
                     54),
         "parse error at line 1, column 24: NUL byte"},
        {std::string("[1,\n\"a\0\"]", 9), "parse error at line 2, column 3: NUL byte"},
        {"1e400", "number overflow parsing '1e400'"},
        {"{\"a\":",
         "parse error at line 1, column 6: syntax error while parsing value - "
         "unexpected end of input; expected '[', '{', or a literal"},
    };
    for (const auto& c : cases) {
        const auto read = read_json_text(c.text);
        ASSERT_FALSE(read) << c.text;
        EXPECT_EQ(read.error(), c.error);
    }
}

TEST(JsonReader, TheMemberOfACallsArgumentsThatHoldsAFault) {
    const auto name = [](const char* text) -> std::optional<std::string> {
        const auto read = read_json_text(text);
        // A distinct word rather than nullopt, so a text that unexpectedly yields no fault can't
        // satisfy the cases expecting nullopt.
        if (!read || read->faults.empty()) return "no fault";
        auto member = member_holding(read->value, "args", read->faults.front());
        // Copies the name while the parsed document is still alive; it ends with this lambda.
        return member ? std::optional<std::string>(*member) : std::nullopt;
    };
    // The answer is the member directly below args, not the innermost key "t" that is repeated.
    EXPECT_EQ(name(R"({"args":{"request":{"t":1,"t":2}}})"), "request");
    EXPECT_EQ(name(R"({"args":{"id":"a","id":"b"}})"), "id");
    EXPECT_EQ(name(R"({"args":{"limit":18446744073709551616}})"), "limit");
    EXPECT_EQ(name(R"({"args":{"a":[{"t":1,"t":2}]}})"), "a");
    // Here args itself is the repeated key, so the fault lies in none of its members.
    EXPECT_EQ(name(R"({"args":1,"args":2})"), std::nullopt);
    EXPECT_EQ(name(R"({"cmd":"a","cmd":"b","args":{}})"), std::nullopt);
    EXPECT_EQ(name(R"({"args":[{"t":1,"t":2}]})"), std::nullopt);  // arguments that are no object
    EXPECT_EQ(name(R"([{"args":{"t":1,"t":2}}])"), std::nullopt);
}

}  // namespace
}  // namespace qv
