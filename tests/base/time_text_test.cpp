/*
 * Checks the conversions between points in time and their text forms against tables of exact
 * strings. Where a table is about the fraction, the seconds come from parsing one fixed text and
 * only the nanoseconds vary. Parsing is tested in two ways: into an instant, where the offset is
 * applied, and into fields, where offset and leap second stay as written. The stored form ends in
 * "+00:00", the JSON forms in "Z".
 */
#include "base/time_text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The fraction has no digits, three, six or nine: the shortest of these widths that holds the
// value exactly. 1'000 ns is a whole microsecond and gets six digits; 100 ns is not, and gets
// nine, with its trailing zeros kept.
TEST(TimeText, FractionWidthFollowsTheNanoseconds) {
    struct Case {
        std::uint32_t nanos;
        const char* stored;
    } cases[] = {
        {0, "2025-01-02T03:04:05+00:00"},
        {123'000'000, "2025-01-02T03:04:05.123+00:00"},
        {1'000, "2025-01-02T03:04:05.000001+00:00"},
        {100, "2025-01-02T03:04:05.000000100+00:00"},
        {123'456'700, "2025-01-02T03:04:05.123456700+00:00"},
    };
    const auto base = parse_rfc3339("2025-01-02T03:04:05Z");
    ASSERT_TRUE(base);
    for (const auto& c : cases) {
        const UtcTime t{base->seconds, c.nanos};
        EXPECT_EQ(to_stored_time_text(t), c.stored);
        std::string json = c.stored;
        // "+00:00" is six characters long; with "Z" in its place the stored text is the expected
        // JSON text.
        json.replace(json.size() - 6, 6, "Z");
        EXPECT_EQ(to_json_time_text(t), json);
        EXPECT_EQ(parse_rfc3339(c.stored), t);
    }
}

// Here the fraction has no fixed widths: 500'000'010 ns is written as 500000010 and loses its one
// trailing zero.
TEST(TimeText, TrimmedJsonFractionHasTrailingZerosRemoved) {
    const auto base = parse_rfc3339("2025-01-02T03:04:05Z");
    ASSERT_TRUE(base);
    struct Case {
        std::uint32_t nanos;
        const char* text;
    } cases[] = {
        {0, "2025-01-02T03:04:05Z"},
        {120'000'000, "2025-01-02T03:04:05.12Z"},
        {1, "2025-01-02T03:04:05.000000001Z"},
        {500'000'010, "2025-01-02T03:04:05.50000001Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(to_trimmed_json_time_text(UtcTime{base->seconds, c.nanos}), c.text);
    }
}

// The hour has no leading zero while minute and second have two digits, and the fraction has at
// least one digit. The offset is in seconds: -19800 is -(5 * 3600 + 30 * 60), written -05:30:00.
// Years take at least four digits; those below 0 or above 9999 get a sign and at least five.
TEST(TimeText, OffsetDisplayWritesDateTimeAndOffsetWithBlanks) {
    struct Case {
        TimeFields time;
        const char* text;
    } cases[] = {
        {{2025, 1, 2, 3, 4, 5, 0, 0}, "2025-01-02 3:04:05.0 +00:00:00"},
        {{2025, 6, 30, 23, 59, 58, 250'000'000, 7200}, "2025-06-30 23:59:58.25 +02:00:00"},
        {{2024, 2, 29, 0, 0, 0, 123'456'789, -19800}, "2024-02-29 0:00:00.123456789 -05:30:00"},
        {{999, 12, 1, 12, 0, 9, 1, 45}, "0999-12-01 12:00:09.000000001 +00:00:45"},
        {{10000, 1, 1, 0, 0, 0, 0, 0}, "+10000-01-01 0:00:00.0 +00:00:00"},
        {{-1, 1, 1, 0, 0, 0, 0, 0}, "-00001-01-01 0:00:00.0 +00:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(to_offset_display_text(c.time), c.text);
}

TEST(TimeText, FieldsAreKeptAsWritten) {
    EXPECT_EQ(parse_rfc3339_fields("2025-06-30T23:59:58.25+02:00"),
              (TimeFields{2025, 6, 30, 23, 59, 58, 250'000'000, 7200}));
    // Second 60 is kept, lower-case "t" and "z" are accepted, and the tenth digit of the fraction
    // is dropped, as nanoseconds have room for nine.
    EXPECT_EQ(parse_rfc3339_fields("2016-12-31t23:59:60.1234567891z"),
              (TimeFields{2016, 12, 31, 23, 59, 60, 123'456'789, 0}));
    EXPECT_EQ(parse_rfc3339_fields("2024-02-29 00:00:00-05:30"),
              (TimeFields{2024, 2, 29, 0, 0, 0, 0, -19800}));
}

// An offset is subtracted to reach UTC: 10:00 at +02:00 and 06:30 at -01:30 are both 08:00.
TEST(TimeText, OffsetsAreTurnedIntoUtc) {
    const auto t = parse_rfc3339("2024-05-01T10:00:00+02:00");
    ASSERT_TRUE(t);
    EXPECT_EQ(to_json_time_text(*t), "2024-05-01T08:00:00Z");
    EXPECT_EQ(parse_rfc3339("2024-05-01t08:00:00z"), t);
    EXPECT_EQ(parse_rfc3339("2024-05-01 06:30:00-01:30"), t);
}

TEST(TimeText, RejectsWhatIsNotADateTime) {
    // Among these are a missing time, a missing offset, a 29 February outside a leap year, hour
    // 24, an offset of 24 hours, a trailing blank and a point without digits.
    for (const char* text :
         {"", "yesterday", "2024-05-01", "2024-05-01T10:00:00", "2024-13-01T10:00:00Z",
          "2023-02-29T10:00:00Z", "2024-05-01T24:00:00Z", "2024-05-01T10:00:00+24:00",
          "2024-05-01T10:00:00Z ", "2024-05-01T10:00:00.Z"}) {
        EXPECT_FALSE(parse_rfc3339(text)) << text;
    }
}

TEST(TimeText, ClockAdvancesInHundredNanosecondSteps) { EXPECT_EQ(now_utc().nanos % 100, 0u); }

// Canonical means: the stored writer gives back the very same text for the instant it names.
TEST(TimeText, CanonicalStoredTextIsWhatTheWriterGivesBack) {
    // The expected answer is not listed but worked out below from the parser and the writer. For
    // example, a fraction of ".1" parses, but the writer gives ".100" for it, so that text is not
    // canonical.
    for (std::string_view text : {"2024-01-02T03:04:05+00:00",
                                  "2024-01-02T03:04:05.123+00:00",
                                  "2024-01-02T03:04:05.000001+00:00",
                                  "2024-01-02T03:04:05.123456700+00:00",
                                  "2024-02-29T23:59:59.999999999+00:00",
                                  "0000-01-01T00:00:00+00:00",
                                  "2024-01-02T03:04:05.000+00:00",
                                  "2024-01-02T03:04:05.100000+00:00",
                                  "2024-01-02T03:04:05.123456000+00:00",
                                  "2024-01-02T03:04:05.1+00:00",
                                  "2016-12-31T23:59:60+00:00",
                                  "2023-02-29T00:00:00+00:00",
                                  "2024-01-02t03:04:05+00:00",
                                  "2024-01-02 03:04:05+00:00",
                                  "2024-01-02T03:04:05Z",
                                  "2024-01-02T03:04:05-00:00",
                                  "2024-01-02T03:04:05+05:00",
                                  "2024-01-02T24:00:00+00:00",
                                  "2024-13-02T03:04:05+00:00",
                                  "2024-01-02T03:04:05.12a+00:00",
                                  "2024-01-02T03:04:05+00:00 ",
                                  ""}) {
        const auto parsed = parse_rfc3339(text);
        // A text that does not parse is never canonical; && stops there, before the empty result
        // is read.
        const bool round_trips = parsed && to_stored_time_text(*parsed) == text;
        EXPECT_EQ(is_canonical_stored_time_text(text), round_trips) << text;
    }
}

}  // namespace
}  // namespace qv
