#pragma once
// The shell's own commands that need no native window, answered the same way by every shell:
// "plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit" and "plugin:app|version".
// The caller has already checked the window's permission for the command.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "shell/event_listeners.h"
#include "shell/shell.h"

namespace qv::shell {

// What a shared command needs of the shell that received it.
struct ShellCommandContext {
    App& app;                   // emit sends through it
    EventListeners& listeners;  // the shell's listener bookkeeping
    std::string_view version;   // the program's version, for "plugin:app|version"
};

// The reply of one call: its JSON text, or the rejection text.
using ShellCommandReply = std::expected<std::string, std::string>;

// Answers `command` from the page of window `label` when it is one of the shared commands, else
// nullopt. listen replies the new id; unlisten and emit reply null; version replies the version
// text. An argument that is missing or of the wrong type is refused with
// "invalid args `{key}` for command `{command}`". Never waits: emit only queues.
std::optional<ShellCommandReply> run_shared_shell_command(const ShellCommandContext& shell,
                                                          std::string_view label,
                                                          std::string_view command,
                                                          const Json& args);

// "invalid args `{key}` for command `{command}`"
std::string shell_invalid_args_text(std::string_view key, std::string_view command);

}  // namespace qv::shell
