#pragma once
// The parameter kinds of the commands and how each is decoded from an invocation. Every
// failure is the whole rejection text "invalid args `{key}` for command `{command}`: {cause}"
// (or, for a missing shared state, the shell's own text). Decoding reads nothing but the member
// named by the kind's key and never changes anything.
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/state/app_state.h"
#include "inserter/inserter.h"
#include "platform/desktop.h"
#include "shell/shell.h"

namespace qv::commands {

// One invocation being dispatched.
struct Call {
    shell::App& app;
    const platform::Desktop& desktop;
    shell::Invocation& invocation;
};

// "invalid args `{key}` for command `{command}`: {cause}", the bridge's text.
using shell::invalid_args_text;

// The member of the arguments under `key` for a kind that requires it: the byte-body cause, the
// missing-key cause (also when the arguments are not an object), or the member.
std::expected<const Json*, std::string> required_member(const Call& call, std::string_view key);

// The required member under `key` as `read` gives it: required_member's causes, or the reader's
// cause as the call's invalid-args text.
template <typename T>
std::expected<T, std::string> read_required(const Call& call, std::string_view key,
                                            std::expected<T, std::string> (*read)(const Json&)) {
    auto member = required_member(call, key);
    if (!member) return std::unexpected(std::move(member.error()));
    auto value = read(**member);
    if (!value) {
        return std::unexpected(invalid_args_text(key, call.invocation.command, value.error()));
    }
    return value;
}

// The shared AppState from the shell's registry. Converts to AppState& for the handler and keeps
// the state alive for the call.
struct StateRef {
    std::shared_ptr<AppState> state;
    operator AppState&() const { return *state; }
};

struct SharedState {
    std::expected<StateRef, std::string> decode(const Call& call) const;
};

// The inserter start-up registered with the shell. Converts to Inserter& for the handler.
struct InserterRef {
    std::shared_ptr<Inserter> inserter;
    operator Inserter&() const { return *inserter; }
};

struct SharedInserter {
    std::expected<InserterRef, std::string> decode(const Call& call) const;
};

// The application of the calling page; `key` ("appHandle" or "app") only names the parameter.
struct AppHandle {
    std::string_view key;
    std::expected<std::reference_wrapper<shell::App>, std::string> decode(const Call& call) const {
        return std::ref(call.app);
    }
};

// The desktop that start-up handed to the dispatcher; not read from the arguments.
struct DesktopHandle {
    std::expected<std::reference_wrapper<const platform::Desktop>, std::string> decode(
        const Call& call) const {
        return std::cref(call.desktop);
    }
};

// Who asks: the calling page's window and the tag of the reply it says it holds for the command
// (see shell::reply_tag); not read from the arguments.
struct Caller {
    std::string label;
    std::optional<std::string> held;
};

struct CallerOf {
    std::expected<Caller, std::string> decode(const Call& call) const {
        return Caller{.label = call.invocation.window_label,
                      .held = call.invocation.responder->held_tag()};
    }
};

// Any JSON string, the empty one included, unchanged.
struct Text {
    std::string_view key;
    std::expected<std::string, std::string> decode(const Call& call) const;
};

// Absent, null or a non-object argument list: none. Else a JSON integer from 0 to 2^64 - 1.
struct OptionalCount {
    std::string_view key;
    std::expected<std::optional<std::uint64_t>, std::string> decode(const Call& call) const;
};

// A JSON integer from -2^63 to 2^63 - 1.
struct VersionId {
    std::string_view key;
    std::expected<std::int64_t, std::string> decode(const Call& call) const;
};

// A record read by its JSON rules; `read` gives the record or the reader's cause.
template <typename R>
struct Record {
    std::string_view key;
    std::expected<R, std::string> (*read)(const Json& value);

    std::expected<R, std::string> decode(const Call& call) const {
        return read_required(call, key, read);
    }
};

}  // namespace qv::commands
