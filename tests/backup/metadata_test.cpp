/*
 * Checks the sidecar's text format in both directions, and how the metadata of a finished snapshot
 * is gathered. Writing is held to exact bytes and then parsed back to an equal value. Reading is
 * driven by two tables, one of texts that must parse and one of texts that must fail, many with
 * their exact message. The last tests build metadata from a live database and a copy, which
 * deliberately have different contents so that a value taken from the wrong file shows.
 */
#include "backup/metadata.h"

#include <gtest/gtest.h>

#include "library_fixture.h"

namespace qv::backup {
namespace {

using testing::TempFolder;

// Filled by position, so a change in the order of SnapshotMetadata's fields must be followed here.
// The last value is the sequence, left unset.
const SnapshotMetadata kSample{"0.1.0",
                               2,
                               "2025-01-02T03:04:05.12Z",
                               4096,
                               "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
                               std::nullopt};

// Pins key order, two-space indentation and the lack of a final newline. An unset sequence leaves
// its key out altogether instead of writing null, and a set one comes last.
TEST(SidecarTextTest, IsWrittenByteExact) {
    EXPECT_EQ(sidecar_text(kSample),
              "{\n"
              "  \"app_version\": \"0.1.0\",\n"
              "  \"schema_version\": 2,\n"
              "  \"created_at\": \"2025-01-02T03:04:05.12Z\",\n"
              "  \"size\": 4096,\n"
              "  \"sha256\": \"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\"\n"
              "}");
    EXPECT_EQ(parse_sidecar(sidecar_text(kSample)), kSample);
    SnapshotMetadata numbered = kSample;
    numbered.sequence = 3;
    EXPECT_EQ(
        sidecar_text(numbered),
        "{\n"
        "  \"app_version\": \"0.1.0\",\n"
        "  \"schema_version\": 2,\n"
        "  \"created_at\": \"2025-01-02T03:04:05.12Z\",\n"
        "  \"size\": 4096,\n"
        "  \"sha256\": \"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\",\n"
        "  \"sequence\": 3\n"
        "}");
    EXPECT_EQ(parse_sidecar(sidecar_text(numbered)), numbered);
    // The largest 64-bit value, 2^64 - 1, in all three numbers: a reader going through a double
    // would round it to 2^64 and lose equality. The empty digest must survive too, as the parser
    // does not check its form.
    const SnapshotMetadata wide{"0.1.0", 18446744073709551615ull, "x", 18446744073709551615ull,
                                "",      18446744073709551615ull};
    EXPECT_EQ(parse_sidecar(sidecar_text(wide)), wide);
}

// Keys may come in any order, unknown ones are skipped with their nested content, and white space
// may surround the object. An array is read by position: version, schema, time, size, digest and
// an optional sixth element, the sequence. A sequence of 0 is kept apart from an absent one.
TEST(ParseSidecarTest, AcceptsWhatTheReadingRulesAllow) {
    // Has no braces, so that a case can put fields before or after it; the trailing comma means
    // something must follow.
    const std::string head = R"("app_version":"0.1.0","schema_version":2,"created_at":"t",)";
    struct Case {
        std::string text;
        std::uint64_t size;
        std::string sha256;
        std::optional<std::uint64_t> sequence;
    };
    const Case cases[] = {
        {"{" + head + R"("size":7,"sha256":"ab"})", 7, "ab", std::nullopt},
        // other keys, whatever their value, even one repeating a field name inside
        {"{" + head + R"("extra":{"size":"no","size":1},"size":7,"sha256":"ab","x":null})", 7, "ab",
         std::nullopt},
        {" \t\r\n{" + head + R"("sha256":"","size":0})" + "\n\n", 0, "", std::nullopt},
        {"{" + head + R"("size":7,"sha256":"ABCDEF"})", 7, "ABCDEF", std::nullopt},
        {R"(["0.1.0",2,"t",7,"ab"])", 7, "ab", std::nullopt},
        {"{" + head + R"("sequence":0,"size":7,"sha256":"ab"})", 7, "ab", 0},
        {R"(["0.1.0",2,"t",7,"ab",12])", 7, "ab", 12},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_sidecar(c.text);
        // Stops at a failed parse, because the lines below dereference the result.
        ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().message;
        EXPECT_EQ(parsed->size, c.size);
        EXPECT_EQ(parsed->sha256, c.sha256);
        EXPECT_EQ(parsed->schema_version, 2u);
        EXPECT_EQ(parsed->sequence, c.sequence) << c.text;
    }
}

// Covers missing, repeated and wrongly typed fields, broken encoding and trailing text. Numbers
// must be written as integers in range: 7.0 is refused although it is whole, and
// 18446744073709551616 is one above the largest u64. The four-element array lacks its digest;
// seven elements are one too many even with a sequence.
TEST(ParseSidecarTest, RejectsWhatTheReadingRulesForbid) {
    const std::string head = R"("app_version":"0.1.0","schema_version":2,"created_at":"t",)";
    struct Case {
        std::string text;
        std::string message;  // empty: any message
    };
    // The NUL cases give std::string an explicit length, since it would otherwise stop at the NUL.
    // The text through the closing brace is 23 bytes, so 24 takes in the NUL and 28 also "junk".
    // Change the text and the count must change with it.
    const Case cases[] = {
        {"{" + head + R"("sha256":"ab"})", "missing field `size`"},
        {R"({"size":1})", "missing field `app_version`"},
        {"{" + head + R"("size":-1,"sha256":"ab"})", "invalid value: integer `-1`, expected u64"},
        {"{" + head + R"("size":"7","sha256":"ab"})", "invalid type: string \"7\", expected u64"},
        {"{" + head + R"("size":7.0,"sha256":"ab"})",
         "invalid type: floating point `7.0`, expected u64"},
        {"{" + head + R"("size":18446744073709551616,"sha256":"ab"})", ""},
        {"{" + head + R"("size":7,"sha256":null})", "invalid type: null, expected a string"},
        {"{" + head + R"("size":7,"size":7,"sha256":"ab"})", "duplicate field `size`"},
        {"{" + head + R"("size":7,"sha256":"ab"} x)", ""},
        {"{" + head + R"("size":7,"sha256":"ab"}{})", ""},
        {"\xEF\xBB\xBF{" + head + R"("size":7,"sha256":"ab"})", ""},
        {"{" + head + R"("size":7,"sha256":")" + "a\xFF\"}", "stream did not contain valid UTF-8"},
        {R"(["0.1.0",2,"t",7])",
         "invalid length 4, expected struct SnapshotMetadata with 5 elements"},
        {R"(["0.1.0",2,"t",7,"ab",1,2])", ""},
        {"{" + head + R"("size":7,"sha256":"ab","sequence":"1"})",
         "invalid type: string \"1\", expected u64"},
        {"{" + head + R"("size":7,"sha256":"ab","sequence":-1})",
         "invalid value: integer `-1`, expected u64"},
        {"{" + head + R"("sequence":1,"size":7,"sha256":"ab","sequence":2})",
         "duplicate field `sequence`"},
        {R"("0.1.0")", "invalid type: string \"0.1.0\", expected struct SnapshotMetadata"},
        {"not json", ""},
        {"", ""},
        // Past a double's range, in a field or in a member the format ignores.
        {"{" + head + R"("size":1e400,"sha256":"ab"})", ""},
        {"{" + head + R"("size":7,"sha256":"ab","note":-1e400})", ""},
        // Only white space may follow the closing brace, a NUL byte included.
        {"{" + head +
             std::string(R"("size":7,"sha256":"ab"})"
                         "\0",
                         24),
         ""},
        {"{" + head +
             std::string(R"("size":7,"sha256":"ab"})"
                         "\0junk",
                         28),
         ""},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_sidecar(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_FALSE(parsed.error().message.empty());
        // An empty expectation leaves the wording open, but some message must still be there.
        if (!c.message.empty()) {
            EXPECT_EQ(parsed.error().message, c.message) << c.text;
        }
    }
}

TEST(BuildSnapshotMetadataTest, DescribesTheSnapshotAndTheLiveSchemaVersion) {
    TempFolder dir;
    const auto live = dir / "prompts.db";
    const auto copy = dir / "copy.sqlite";
    // 7 differs from the fixture's default of 2. The copy is plain text of 14 bytes, so the schema
    // version can come only from the live database, while size and digest must come from the copy.
    testing::make_library(live, {.user_version = 7});
    testing::write_bytes(copy, "snapshot bytes");

    // Taken before the call, so the creation time cannot be earlier. This also needs created_at to
    // keep the clock's full precision: a cut-off fraction could parse to a moment before this one.
    const auto before = now_utc();
    const auto m = build_snapshot_metadata(live, copy);
    ASSERT_TRUE(m) << m.error().debug();
    EXPECT_EQ(m->app_version, "0.1.0");
    EXPECT_EQ(m->schema_version, 7u);
    EXPECT_EQ(m->size, 14u);
    EXPECT_EQ(m->sha256, testing::reference_sha256("snapshot bytes"));
    const auto created = parse_rfc3339(m->created_at);
    ASSERT_TRUE(created) << m->created_at;
    EXPECT_GE(*created, before);
    EXPECT_TRUE(m->created_at.ends_with("Z"));
}

// A live file that is no database does not fail the build; the schema version falls back to 0. The
// empty copy is accepted as well, with size 0.
TEST(BuildSnapshotMetadataTest, UnreadableSchemaVersionIsZero) {
    TempFolder dir;
    const auto live = dir / "prompts.db";
    const auto copy = dir / "copy.sqlite";
    testing::write_bytes(live, std::string(4096, 'x'));  // not a database
    testing::write_bytes(copy, "");
    const auto m = build_snapshot_metadata(live, copy);
    ASSERT_TRUE(m) << m.error().debug();
    EXPECT_EQ(m->schema_version, 0u);
    EXPECT_EQ(m->size, 0u);
}

}  // namespace
}  // namespace qv::backup
