/*
 * Turns the raw arguments of one invocation into typed handler parameters. Kinds that need a
 * member go through required_member, which tells a bytes payload from a missing key; OptionalCount
 * repeats the lookup itself because absence is no error there. The shared-state kinds skip the
 * arguments and look their type up in the shell's registry.
 */
#include "app/commands/params.h"

#include <fmt/format.h>

#include "app/records/arg_readers.h"

namespace qv::commands {

namespace {

const std::string& command_of(const Call& call) { return call.invocation.command; }

std::string bytes_payload_cause(std::string_view command, std::string_view key) {
    return fmt::format(
        "command {} expected a value for key {} but the IPC call used a bytes payload", command,
        key);
}

}  // namespace

// The pointer refers into the invocation's own arguments, so it must not outlive them.
std::expected<const Json*, std::string> required_member(const Call& call, std::string_view key) {
    const auto& command = command_of(call);
    const Json* args = std::get_if<Json>(&call.invocation.args);
    if (!args) {
        return std::unexpected(invalid_args_text(key, command, bytes_payload_cause(command, key)));
    }
    if (args->is_object()) {
        if (auto it = args->find(key); it != args->end()) return &*it;
    }
    return std::unexpected(invalid_args_text(
        key, command, fmt::format("command {} missing required key {}", command, key)));
}

// The shared pointer is moved into the StateRef, which therefore holds its own share of the state
// while the handler uses the reference.
std::expected<StateRef, std::string> SharedState::decode(const Call& call) const {
    auto state = call.app.state<AppState>();
    if (!state) return std::unexpected(shell::unregistered_state_text("state", command_of(call)));
    return StateRef{std::move(state)};
}

std::expected<InserterRef, std::string> SharedInserter::decode(const Call& call) const {
    auto inserter = call.app.state<Inserter>();
    if (!inserter) {
        return std::unexpected(shell::unregistered_state_text("inserter", command_of(call)));
    }
    return InserterRef{std::move(inserter)};
}

std::expected<std::string, std::string> Text::decode(const Call& call) const {
    return read_required(call, key, read_text_arg);
}

std::expected<std::optional<std::uint64_t>, std::string> OptionalCount::decode(
    const Call& call) const {
    const auto& command = command_of(call);
    const Json* args = std::get_if<Json>(&call.invocation.args);
    // A bytes payload is rejected even for this optional parameter; only JSON arguments can count
    // as not giving the key.
    if (!args) {
        return std::unexpected(invalid_args_text(key, command, bytes_payload_cause(command, key)));
    }
    if (!args->is_object()) return std::nullopt;
    auto it = args->find(key);
    if (it == args->end()) return std::nullopt;
    auto count = read_optional_count_arg(*it);
    // A member that is present but unreadable is an error; it does not fall back to none.
    if (!count) return std::unexpected(invalid_args_text(key, command, count.error()));
    return count;
}

std::expected<std::int64_t, std::string> VersionId::decode(const Call& call) const {
    return read_required(call, key, read_version_id_arg);
}

}  // namespace qv::commands
