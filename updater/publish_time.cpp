/*
 * Parses an RFC 3339 date-time strictly from left to right. A single position runs through the
 * text; digits and take advance it only when they match, and the first mismatch ends the parse
 * with no value. The fields are stored as written, with the offset kept beside them and not
 * applied.
 */
#include "updater/publish_time.h"

namespace qv::updater {
namespace {

// Reads exactly `width` digits at `at`, advancing it.
std::optional<unsigned> digits(std::string_view text, std::size_t& at, std::size_t width) {
    // Checked before any character is read, so a text that is cut short fails here.
    if (at + width > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        char c = text[at + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    at += width;
    return value;
}

bool take(std::string_view text, std::size_t& at, char expected) {
    if (at >= text.size() || text[at] != expected) return false;
    ++at;
    return true;
}

unsigned days_in_month(std::int64_t year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2024 and 2000 are leap years, 1900 is not. The table lookup below needs a month from 1 to
    // 12, which the caller tests first.
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<PublishTime> parse_publish_time(std::string_view text) {
    std::size_t at = 0;
    auto year = digits(text, at, 4);
    if (!year || !take(text, at, '-')) return std::nullopt;
    auto month = digits(text, at, 2);
    if (!month || !take(text, at, '-')) return std::nullopt;
    auto day = digits(text, at, 2);
    if (!day || at >= text.size() || (text[at] != 'T' && text[at] != 't' && text[at] != ' '))
        return std::nullopt;
    ++at;
    auto hour = digits(text, at, 2);
    if (!hour || !take(text, at, ':')) return std::nullopt;
    auto minute = digits(text, at, 2);
    if (!minute || !take(text, at, ':')) return std::nullopt;
    auto second = digits(text, at, 2);
    if (!second) return std::nullopt;
    // The order matters: the month's range is tested before days_in_month uses it as an index. A
    // leap second, written as 60, is refused.
    if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month) ||
        *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;

    PublishTime time{.year = *year,
                     .month = *month,
                     .day = *day,
                     .hour = *hour,
                     .minute = *minute,
                     .second = *second};
    if (take(text, at, '.')) {
        std::size_t count = 0;
        // The weight of the first decimal in nanoseconds: ".25" gives 200,000,000 + 50,000,000.
        // After nine digits it is 0, so further digits are accepted but cut off, not rounded.
        std::uint32_t scale = 100'000'000;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++count) {
            time.nanos += static_cast<std::uint32_t>(text[at] - '0') * scale;
            scale /= 10;
        }
        // A point with no digit after it is an error.
        if (count == 0) return std::nullopt;
    }
    // Nothing may follow the Z. Without a Z, a numeric offset is required, so a time with no zone
    // fails.
    if (take(text, at, 'Z') || take(text, at, 'z'))
        return at == text.size() ? std::optional(time) : std::nullopt;
    if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
    int sign = text[at++] == '-' ? -1 : 1;
    auto offset_hours = digits(text, at, 2);
    if (!offset_hours || !take(text, at, ':')) return std::nullopt;
    auto offset_minutes = digits(text, at, 2);
    if (!offset_minutes || *offset_hours > 23 || *offset_minutes > 59 || at != text.size())
        return std::nullopt;
    // "-05:30" gives -(5 * 3600 + 30 * 60) = -19800. The cast to a signed type comes before the
    // sign is applied, since the digits are unsigned.
    time.offset_seconds =
        sign * static_cast<std::int32_t>(*offset_hours * 3600 + *offset_minutes * 60);
    return time;
}

}  // namespace qv::updater
