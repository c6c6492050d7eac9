/*
 * Builds the tab-separated comment that names a release, and checks such a comment against an
 * offered version and target. The check reads both fields through one lookup that treats a
 * repeated name like a missing one.
 */
#include "updater/release_comment.h"

#include <fmt/format.h>

#include <optional>

namespace qv::updater {
namespace {

// The value of the field `name`, or none when it is missing or appears more than once.
std::optional<std::string_view> field(std::string_view comment, std::string_view name) {
    std::optional<std::string_view> found;
    int count = 0;
    while (true) {
        const auto end = comment.find('\t');
        const std::string_view item = comment.substr(0, end);
        // The size test keeps the index of the colon in range, and the colon stops "version" from
        // matching an item such as "versions:1".
        if (item.size() > name.size() && item.starts_with(name) && item[name.size()] == ':') {
            found = item.substr(name.size() + 1);
            ++count;
        }
        // The last item has no tab after it. Without this exit npos + 1 would wrap to 0, nothing
        // would be removed and the loop would not end.
        if (end == std::string_view::npos) break;
        comment.remove_prefix(end + 1);
    }
    return count == 1 ? found : std::nullopt;
}

}  // namespace

std::string release_comment(std::int64_t timestamp, std::string_view file, std::string_view version,
                            std::string_view target) {
    return fmt::format("timestamp:{}\tfile:{}\tversion:{}\ttarget:{}", timestamp, file, version,
                       target);
}

std::expected<void, std::string> check_release_comment(std::string_view comment,
                                                       std::string_view version,
                                                       std::string_view target) {
    const auto named_version = field(comment, "version");
    const auto named_target = field(comment, "target");
    if (!named_version || !named_target) {
        return std::unexpected(fmt::format(
            "The update package's signature names no single version and target, so it cannot "
            "be the offered {} for {}.",
            version, target));
    }
    // Compared as text, so "1.2.0" and "1.2.0+5" differ here although their precedence is equal.
    if (*named_version != version || *named_target != target) {
        return std::unexpected(
            fmt::format("The update package is signed as {} for {}, not as the offered {} for {}.",
                        *named_version, *named_target, version, target));
    }
    return {};
}

}  // namespace qv::updater
