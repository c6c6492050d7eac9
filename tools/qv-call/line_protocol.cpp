#include "tools/qv-call/line_protocol.h"

#include <fmt/format.h>

#include "base/json_depth.h"

namespace qv::tools {

std::expected<CallLine, std::string> parse_call_line(std::string_view line) {
    if (json_nests_deeper_than(line, kMaxLineDepth)) {
        return std::unexpected(fmt::format("line is nested deeper than {} levels", kMaxLineDepth));
    }
    Json value;
    try {
        value = Json::parse(line);
    } catch (const Json::exception& error) {
        // A number past a double's range is an out-of-range error rather than a parse error.
        return std::unexpected(fmt::format("line is not JSON: {}", error.what()));
    }
    if (!value.is_object()) return std::unexpected("line is not a JSON object");
    auto cmd = value.find("cmd");
    if (cmd == value.end()) return std::unexpected("line has no \"cmd\" member");
    if (!cmd->is_string()) return std::unexpected("\"cmd\" is not a string");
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
