#pragma once
// What the pages may call of the shell's own commands ("plugin:GROUP|COMMAND"), per window.
// The application's own commands are not subject to it. The data is constant; every function
// here may be called from any thread.
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace qv::config {

// Where the calling page came from: the asset table, or a remote address.
enum class PageOrigin { Local, Remote };

// Allowed for a local page of `window_label`, or the refusal text
// "Command {command} not allowed by ACL". A name without the "plugin:" prefix is one of the
// application's commands and always allowed. A "plugin:" name that is no shell command at all is
// refused the same way; ask is_known_shell_command first to answer "Command {} not found".
std::expected<void, std::string> check_shell_command(std::string_view window_label,
                                                     std::string_view command);
// The same for a page of either origin; a remote page is granted no shell command. (A name of
// its own, so check_shell_command stays one function that converts to a std::function.)
std::expected<void, std::string> check_shell_command_from(PageOrigin origin,
                                                          std::string_view window_label,
                                                          std::string_view command);

// True for "plugin:GROUP|COMMAND" names of the shell's command groups, granted or not.
bool is_known_shell_command(std::string_view command);

// The opener's scope, the one rule for every address the shell hands to the system: true when
// `url` matches one of "mailto:*", "tel:*", "http://*", "https://*" ('*' matches any text; the
// scheme is compared in any case, the rest exactly).
bool opener_allows_url(std::string_view url);

// The resolved grant, for inspection: one entry per allowed command key, in key order.
struct AllowedCommand {
    std::string_view key;                       // "plugin:window|title"
    PageOrigin origin;                          // always Local
    std::span<const std::string_view> windows;  // exact window labels
};
std::span<const AllowedCommand> allowed_shell_commands();

}  // namespace qv::config
