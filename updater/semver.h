#pragma once
// Semantic versions (major.minor.patch, an optional pre-release after "-", an optional build
// after "+") and their precedence: a pre-release orders before its release, build metadata is
// ignored.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::updater {

struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a release
    std::string build;
};

// Empty unless `text` is a whole semantic version (no leading zeros in numbers, no empty
// identifiers).
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence of two versions; versions that differ only in build metadata are equivalent.
std::weak_ordering compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace qv::updater
