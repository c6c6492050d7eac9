#pragma once
// What the pages may call of the shell's own commands ("plugin:GROUP|COMMAND"), per window.
// The application's own commands are not subject to it.
#include <expected>
#include <string>
#include <string_view>

namespace qv::config {

// Allowed for a local page of `window_label`, or the refusal text
// "Command {command} not allowed by ACL".
std::expected<void, std::string> check_shell_command(std::string_view window_label,
                                                     std::string_view command);

}  // namespace qv::config
