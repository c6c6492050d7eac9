/*
 * Builds the shell's error texts by plain substitution; the arguments go in unescaped and
 * unchecked.
 */
#include "shell/shell.h"

#include <fmt/format.h>

namespace qv::shell {

std::string window_not_found_text(std::string_view label) {
    return fmt::format("window not found: {}", label);
}

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view cause) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, cause);
}

// Both parameters are string views, so a call that swaps key and command still compiles and
// misnames both.
std::string unregistered_state_text(std::string_view key, std::string_view command) {
    return fmt::format(
        "state not managed for field `{}` on command `{}`. You must call `.manage()` before using "
        "this command",
        key, command);
}

}  // namespace qv::shell
