/*
 * Turns version text into numbers and identifiers, and orders two parsed versions. Parsing cuts
 * the text from its right end, first the build, then the pre-release, and what is left must be
 * exactly three numbers. Comparison looks at those numbers first and at the pre-release
 * identifiers only on a tie.
 */
#include "updater/semver.h"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace qv::updater {
namespace {

bool is_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

// Accepts "0" but not "01". Digits too large for 64 bits make from_chars report an error, so they
// give none instead of a wrapped value.
std::optional<std::uint64_t> number(std::string_view text) {
    if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Gives at least one part, and keeps empty ones: "a..b" yields "a", "" and "b". The callers'
// checks on each part then refuse the empty one.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

// Numeric identifiers compare as numbers and before alphanumeric ones, which compare as ASCII.
std::weak_ordering compare_identifier(std::string_view a, std::string_view b) {
    bool a_numeric = is_digits(a), b_numeric = is_digits(b);
    if (a_numeric && b_numeric) {
        // The longer number is the larger, so 10 follows 9. At equal length the text order is the
        // numeric order, and nothing needs converting.
        if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros
        return a.compare(b) <=> 0;
    }
    if (a_numeric != b_numeric)
        return a_numeric ? std::weak_ordering::less : std::weak_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer version;
    // The build goes first because it may hold a dash: "1.0.0+a-b" has no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        std::string_view build = text.substr(plus + 1);
        for (auto part : split(build, '.')) {
            if (!is_identifier(part)) return std::nullopt;
        }
        version.build = std::string(build);
        text = text.substr(0, plus);
    }
    // Only the first dash separates; later ones belong to an identifier, so "1.0.0-a-b" has the
    // single identifier "a-b".
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        for (auto part : split(text.substr(dash + 1), '.')) {
            if (!is_identifier(part) || (is_digits(part) && !number(part))) return std::nullopt;
            version.pre_release.emplace_back(part);
        }
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() != 3) return std::nullopt;
    auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
    if (!major || !minor || !patch) return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::weak_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
        c != 0)
        return c;
    // A release has higher precedence than any of its pre-releases.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        // True orders after false, so 1.0.0 (empty list) is greater than 1.0.0-rc, and two
        // releases are equivalent.
        return a.pre_release.empty() <=> b.pre_release.empty();
    }
    std::size_t common = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
    }
    // All shared identifiers are equal here, so the longer list wins: 1.0.0-alpha comes before
    // 1.0.0-alpha.1.
    return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace qv::updater
