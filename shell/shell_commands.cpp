/*
 * Matches the command name against each shared command in turn and reads arguments through two
 * small helpers. These report an absent or mistyped argument as empty, so a branch can refuse it
 * by key before it touches the listeners or the app. The result has two layers: an empty optional
 * means the command is not one of these, while a filled one holds reply text or a refusal.
 */
#include "shell/shell_commands.h"

#include <fmt/format.h>

namespace qv::shell {
namespace {

// The pointer refers into `args`, so it is good only while `args` lives unchanged; arguments that
// are no object have no members.
const Json* member(const Json& args, const char* key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

std::optional<std::string> text_arg(const Json& args, const char* key) {
    const Json* value = member(args, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

}  // namespace

std::string shell_invalid_args_text(std::string_view key, std::string_view command) {
    return fmt::format("invalid args `{}` for command `{}`", key, command);
}

std::optional<ShellCommandReply> run_shared_shell_command(const ShellCommandContext& shell,
                                                          std::string_view label,
                                                          std::string_view command,
                                                          const Json& args) {
    auto refuse = [command](const char* key) -> ShellCommandReply {
        return std::unexpected(shell_invalid_args_text(key, command));
    };
    if (command == "plugin:event|listen") {
        auto event = text_arg(args, "event");
        if (!event) return refuse("event");
        // The id's decimal digits are already valid JSON, so 7 is answered as the text 7.
        return std::to_string(shell.listeners.listen(label, *event));
    }
    if (command == "plugin:event|unlisten") {
        auto event = text_arg(args, "event");
        if (!event) return refuse("event");
        const Json* id = member(args, "eventId");
        // Only a non-negative integer passes: 7 is accepted, while -1, 7.5 and "7" are refused.
        if (!id || !id->is_number_unsigned()) return refuse("eventId");
        shell.listeners.unlisten(label, *event, id->get<std::uint64_t>());
        return "null";
    }
    if (command == "plugin:event|emit") {
        auto event = text_arg(args, "event");
        if (!event) return refuse("event");
        // A missing payload is not refused; it becomes null, which emit_all takes as an event
        // without payload.
        const Json* payload = member(args, "payload");
        (void)shell.app.emit_all(*event, payload ? *payload : Json(nullptr));
        return "null";
    }
    if (command == "plugin:app|version") {
        return to_compact_json(Json(std::string(shell.version)));
    }
    return std::nullopt;
}

}  // namespace qv::shell
