/*
 * Answers whether a window's page may call a shell command and whether an address may be handed to
 * the system. On first use the permission tables are resolved into a map from full key to window
 * labels, a set of known keys and a flat list for inspection. Later calls only read that one
 * constant object, so they need no lock. The address check is separate and matches the text
 * against a fixed list of patterns.
 */
#include "config/permissions.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "config/names.h"
#include "config/permission_data.h"

namespace qv::config {
namespace {

constexpr std::string_view kPrefix = "plugin:";
constexpr std::string_view kGrantedWindows[] = {kMainWindow, kPaletteWindow};
constexpr std::string_view kOpenerScope[] = {"mailto:*", "tel:*", "http://*", "https://*"};

std::string command_key(std::string_view group, std::string_view command) {
    std::string key(kPrefix);
    // The nested += calls append in order to one string: "window" and "title" give
    // "plugin:window|title".
    return ((key += group) += '|') += command;
}

// The grant resolved once: the default sets of every group for both windows, then the extra
// grants.
struct Resolved {
    // The transparent std::less<> lets find take a string_view without building a string.
    std::map<std::string, std::vector<std::string_view>, std::less<>> windows_by_key;
    std::set<std::string, std::less<>> known;
    // Its entries view the keys and vectors of windows_by_key, so that map must not change once
    // this is filled.
    std::vector<AllowedCommand> allowed;

    Resolved() {
        for (const auto& group : shell_command_groups()) {
            for (auto command : group.granted) {
                auto key = command_key(group.name, command);
                // This copies the key, so it must come before the move in the next statement.
                windows_by_key[key].assign(std::begin(kGrantedWindows), std::end(kGrantedWindows));
                known.insert(std::move(key));
            }
            for (auto command : group.not_granted) known.insert(command_key(group.name, command));
        }
        // Extra grants do not enter `known`; their keys must also be listed in a group to be
        // recognised as shell commands.
        for (const auto& grant : extra_grants()) {
            // Creates an empty entry for a key with no default grant, so
            // "plugin:window|start_dragging" ends up with the palette alone.
            auto& windows = windows_by_key[std::string(grant.key)];
            if (std::find(windows.begin(), windows.end(), grant.window) == windows.end())
                windows.push_back(grant.window);
        }
        // Runs last, because a later push_back could reallocate a window list and leave its span
        // dangling.
        for (const auto& [key, windows] : windows_by_key)
            allowed.push_back(
                AllowedCommand{.key = key, .origin = PageOrigin::Local, .windows = windows});
    }
};

const Resolved& resolved() {
    // The language makes this initialisation happen once, even when several threads arrive
    // together.
    static const Resolved r;
    return r;
}

bool glob_match(std::string_view pattern, std::string_view text) {
    // Only '*' is special; the usual backtracking over the last star.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    // With "*ab" against "aab", the star first takes nothing, 'b' fails against the second 'a',
    // the star grows to one character and the rest matches.
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::expected<void, std::string> check_shell_command(std::string_view window_label,
                                                     std::string_view command) {
    return check_shell_command_from(PageOrigin::Local, window_label, command);
}

std::expected<void, std::string> check_shell_command_from(PageOrigin origin,
                                                          std::string_view window_label,
                                                          std::string_view command) {
    if (!command.starts_with(kPrefix)) return {};
    // A remote page skips the lookup and falls through to the same refusal text.
    if (origin == PageOrigin::Local) {
        const auto& map = resolved().windows_by_key;
        if (auto it = map.find(command);
            it != map.end() &&
            std::find(it->second.begin(), it->second.end(), window_label) != it->second.end())
            return {};
    }
    std::string text = "Command ";
    return std::unexpected((text += command) += " not allowed by ACL");
}

bool is_known_shell_command(std::string_view command) {
    const auto& known = resolved().known;
    return known.find(command) != known.end();
}

bool opener_allows_url(std::string_view url) {
    // Schemes are case-insensitive; the scope's patterns are written in lower case.
    std::string text(url);
    for (char& c : text) {
        if (c == ':') break;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return std::any_of(std::begin(kOpenerScope), std::end(kOpenerScope),
                       [&](std::string_view pattern) { return glob_match(pattern, text); });
}

std::span<const AllowedCommand> allowed_shell_commands() { return resolved().allowed; }

}  // namespace qv::config
