/*
 * Converts between instants, held as seconds since 1970 plus nanoseconds, and their text forms.
 * Writing splits the instant with utc_fields, which relies on civil_from_days, and time_text then
 * lays out the parts; parsing collects the parts first and days_from_civil turns them back into a
 * day count. The parsing functions share one convention: `pos` moves past what digits and expect
 * accept, and the first mismatch ends the parse. Nothing is kept between calls.
 */
#include "base/time_text.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <tuple>

namespace qv {
namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm), valid for any
// year an int64 of seconds can hold.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, which puts the leap day at its very end; January and
    // February thus belong to the year before.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first to round down: year -1
    // gives era -1 and year 399 within it.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year with 1 March as 0. Adding -3 wraps in unsigned arithmetic and still gives
    // the right month: March becomes 0, January 10, so 1 January is day 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the days in 400 years, 719468 those from 0000-03-01 to 1970-01-01, which therefore
    // comes out as 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of days_from_civil, through the same eras and March-based years.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365. Day 1460, a 29 February, becomes 1459 and
    // stays in year 3 instead of opening year 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, as it indexes the table; callers test the month earlier in the same
// condition.
unsigned days_in_month(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Four digits, or outside 0 to 9999 the sign and at least `wide` digits.
std::string year_text(std::int64_t year, int wide) {
    if (year >= 0 && year <= 9999) return fmt::format("{:04}", year);
    // The sign is written apart from the number so that it does not use up the width: -5 with a
    // width of 4 gives "-0005".
    return fmt::format("{}{:0{}}", year < 0 ? '-' : '+', year < 0 ? -year : year, wide);
}

// The nine digits of `nanos` without their trailing zeros, keeping at least `least` digits.
std::string trimmed_fraction(std::uint32_t nanos, std::size_t least) {
    // Padding to nine digits keeps the leading zeros that carry the value: 500 becomes
    // "000000500", then "0000005".
    std::string digits = fmt::format("{:09}", nanos);
    while (digits.size() > least && digits.back() == '0') digits.pop_back();
    return digits;
}

// The date and time of `t` in UTC, "T" between them; with the shortest-exact fraction of 3, 6
// or 9 digits, or the trimmed one.
std::string time_text(UtcTime t, std::string_view offset, bool trimmed) {
    const UtcFields f = utc_fields(t);
    std::string out = year_text(f.year, 4);
    out +=
        fmt::format("-{:02}-{:02}T{:02}:{:02}:{:02}", f.month, f.day, f.hour, f.minute, f.second);
    // A whole second gets neither point nor digits. 120'000'000 nanoseconds give ".120", or ".12"
    // when trimmed.
    if (t.nanos != 0) {
        if (trimmed) {
            out += '.' + trimmed_fraction(t.nanos, 0);
        } else if (t.nanos % 1'000'000 == 0) {
            out += fmt::format(".{:03}", t.nanos / 1'000'000);
        } else if (t.nanos % 1'000 == 0) {
            out += fmt::format(".{:06}", t.nanos / 1'000);
        } else {
            out += fmt::format(".{:09}", t.nanos);
        }
    }
    out += offset;
    return out;
}

// Reads exactly `count` digits at `pos`.
bool digits(std::string_view s, std::size_t& pos, std::size_t count, unsigned& value) {
    // On failure `pos` stays where it was, though `value` may already be overwritten.
    if (pos + count > s.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    pos += count;
    return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

UtcTime now_utc() {
    using namespace std::chrono;
    const auto ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    // Rounds down to steps of 100 ns, also before 1970: -150 ns is step -2, not -1.
    const std::int64_t steps = ns / 100 - (ns % 100 < 0 ? 1 : 0);
    std::int64_t secs = steps / 10'000'000;
    std::int64_t rem = steps % 10'000'000;
    // `nanos` is unsigned and counts forward from `seconds`, so a negative remainder borrows a
    // second: step -2 becomes second -1 with 999'999'800 ns.
    if (rem < 0) {
        rem += 10'000'000;
        secs -= 1;
    }
    return UtcTime{.seconds = secs, .nanos = static_cast<std::uint32_t>(rem * 100)};
}

UtcFields utc_fields(UtcTime t) {
    std::int64_t days = t.seconds / 86400;
    std::int64_t rem = t.seconds % 86400;
    // Borrows a day before 1970: second -1 is day -1 at 86399, that is 1969-12-31 23:59:59.
    if (rem < 0) {
        rem += 86400;
        days -= 1;
    }
    UtcFields f{};
    civil_from_days(days, f.year, f.month, f.day);
    f.hour = static_cast<unsigned>(rem / 3600);
    f.minute = static_cast<unsigned>(rem / 60 % 60);
    f.second = static_cast<unsigned>(rem % 60);
    return f;
}

// Half a second after the epoch, these three end in "00.500+00:00", "00.500Z" and "00.5Z".
std::string to_stored_time_text(UtcTime time) { return time_text(time, "+00:00", false); }
std::string to_json_time_text(UtcTime time) { return time_text(time, "Z", false); }
std::string to_trimmed_json_time_text(UtcTime time) { return time_text(time, "Z", true); }

// The fields are printed as they stand, not shifted by the offset. The offset's sign is written
// separately, hence the absolute value: -5400 gives "-01:30:00".
std::string to_offset_display_text(const TimeFields& t) {
    const std::int32_t offset = std::abs(t.offset_seconds);
    return fmt::format("{}-{:02}-{:02} {}:{:02}:{:02}.{} {}{:02}:{:02}:{:02}", year_text(t.year, 5),
                       t.month, t.day, t.hour, t.minute, t.second, trimmed_fraction(t.nanos, 1),
                       t.offset_seconds < 0 ? '-' : '+', offset / 3600, offset / 60 % 60,
                       offset % 60);
}

std::optional<TimeFields> parse_rfc3339_fields(std::string_view s) {
    std::size_t pos = 0;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(s, pos, 4, year) || !expect(s, pos, '-') || !digits(s, pos, 2, month) ||
        !expect(s, pos, '-') || !digits(s, pos, 2, day)) {
        return std::nullopt;
    }
    if (pos >= s.size() || (s[pos] != 'T' && s[pos] != 't' && s[pos] != ' ')) return std::nullopt;
    ++pos;
    if (!digits(s, pos, 2, hour) || !expect(s, pos, ':') || !digits(s, pos, 2, minute) ||
        !expect(s, pos, ':') || !digits(s, pos, 2, second)) {
        return std::nullopt;
    }
    // The month is tested before days_in_month uses it. Second 60 is let through, as RFC 3339
    // allows it for leap seconds.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::uint32_t nanos = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        std::size_t count = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            // Digits after the ninth are read but dropped, without rounding.
            if (count < 9) nanos = nanos * 10 + static_cast<std::uint32_t>(s[pos] - '0');
            ++count;
            ++pos;
        }
        if (count == 0) return std::nullopt;
        // Scales a short fraction up to nanoseconds: ".5" is read as 5 and multiplied eight times
        // to 500'000'000.
        for (std::size_t i = count; i < 9; ++i) nanos *= 10;
    }
    std::int32_t offset = 0;
    // The offset is mandatory; a text that ends after the time is refused.
    if (pos >= s.size()) return std::nullopt;
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        const bool negative = s[pos] == '-';
        ++pos;
        unsigned oh = 0, om = 0;
        if (!digits(s, pos, 2, oh) || !expect(s, pos, ':') || !digits(s, pos, 2, om) || oh > 23 ||
            om > 59) {
            return std::nullopt;
        }
        // "-05:30" gives 330 minutes, so -19800 seconds.
        offset = static_cast<std::int32_t>((oh * 60 + om) * 60) * (negative ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;
    return TimeFields{.year = year,
                      .month = month,
                      .day = day,
                      .hour = hour,
                      .minute = minute,
                      .second = second,
                      .nanos = nanos,
                      .offset_seconds = offset};
}

std::optional<UtcTime> parse_rfc3339(std::string_view s) {
    const auto f = parse_rfc3339_fields(s);
    if (!f) return std::nullopt;
    // Local time is ahead of UTC by the offset, so that is subtracted: 1970-01-01T01:00:00+02:00
    // is second -3600. A second of 60 runs on into the next minute.
    const std::int64_t secs = days_from_civil(f->year, f->month, f->day) * 86400 + f->hour * 3600 +
                              f->minute * 60 + f->second - f->offset_seconds;
    return UtcTime{.seconds = secs, .nanos = f->nanos};
}

bool is_canonical_stored_time_text(std::string_view s) {
    constexpr std::string_view kOffset = "+00:00";
    // 19 characters of date and time, an optional fraction of 3, 6 or 9 digits, the offset.
    const std::size_t fraction = s.size() < 25 ? 99 : s.size() - 25;
    if (fraction != 0 && fraction != 4 && fraction != 7 && fraction != 10) return false;
    if (!s.ends_with(kOffset) || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
        s[16] != ':') {
        return false;
    }
    std::size_t pos = 0;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The separators were checked above, so `skip` just steps over them; after the seconds `pos`
    // is 19.
    for (auto [value, count, skip] : {std::tuple{&year, 4u, 1u},
                                      {&month, 2u, 1u},
                                      {&day, 2u, 1u},
                                      {&hour, 2u, 1u},
                                      {&minute, 2u, 1u},
                                      {&second, 2u, 0u}}) {
        if (!digits(s, pos, count, *value)) return false;
        pos += skip;
    }
    // Unlike in the parser, second 60 is refused: utc_fields cannot produce it.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 59) {
        return false;
    }
    if (fraction == 0) return true;
    if (s[pos++] != '.') return false;
    unsigned part = 0;
    // One pass for each group of three: a fraction length of 7 reads at 0 and 3. `part` ends as
    // the last group, so ".120000" is refused, ".120" being the shorter form.
    for (std::size_t i = 0; i + 1 < fraction; i += 3) {
        if (!digits(s, pos, 3, part)) return false;
    }
    // The shortest exact width: the last group of three digits is not all zeros.
    return part != 0;
}

}  // namespace qv
