#include "tools/qv-call/line_protocol.h"

#include <fmt/format.h>

#include "app/commands/params.h"
#include "base/json_depth.h"
#include "base/json_reader.h"

namespace qv::tools {

std::expected<CallLine, std::string> parse_call_line(std::string_view line) {
    if (json_nests_deeper_than(line, kMaxLineDepth)) {
        return std::unexpected(fmt::format("line is nested deeper than {} levels", kMaxLineDepth));
    }
    // A number past a double's range, like a NUL byte, makes the line unreadable.
    auto read = read_json_text(line);
    if (!read) return std::unexpected(fmt::format("line is not JSON: {}", read.error()));
    Json& value = read->value;
    if (!value.is_object()) return std::unexpected("line is not a JSON object");
    // A line that says a thing twice, or a number no integer holds, runs nothing. A fault inside
    // an argument is named as the dispatcher names a bad argument, once the command is known.
    const JsonFault* in_argument = nullptr;
    for (const JsonFault& fault : read->faults) {
        if (!member_holding(value, "args", fault)) {
            return std::unexpected("line is not a call: " + fault.cause());
        }
        if (!in_argument) in_argument = &fault;
    }
    auto cmd = value.find("cmd");
    if (cmd == value.end()) return std::unexpected("line has no \"cmd\" member");
    if (!cmd->is_string()) return std::unexpected("\"cmd\" is not a string");
    if (in_argument) {
        return std::unexpected(
            commands::invalid_args_text(*member_holding(value, "args", *in_argument),
                                        cmd->get_ref<const std::string&>(), in_argument->cause()));
    }
    CallLine call{cmd->get<std::string>(), Json::object()};
    if (auto args = value.find("args"); args != value.end()) call.args = std::move(*args);
    return call;
}

std::string event_line(std::string_view label, std::string_view event, const Json& payload) {
    return fmt::format("@event {} {} {}", label, event, to_compact_json(payload));
}

std::string reply_err_line(const Json& rejection) {
    return fmt::format("{}{}", kReplyErr, to_compact_json(rejection));
}

}  // namespace qv::tools
