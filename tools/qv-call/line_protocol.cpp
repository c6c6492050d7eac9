#include "tools/qv-call/line_protocol.h"

#include <fmt/format.h>

namespace qv::tools {

std::expected<CallLine, std::string> parse_call_line(std::string_view line) {
    Json value;
    try {
        value = Json::parse(line);
    } catch (const Json::parse_error& error) {
        return std::unexpected(fmt::format("line is not JSON: {}", error.what()));
    }
    if (!value.is_object()) return std::unexpected("line is not a JSON object");
    auto cmd = value.find("cmd");
    if (cmd == value.end()) return std::unexpected("line has no \"cmd\" member");
    if (!cmd->is_string()) return std::unexpected("\"cmd\" is not a string");
    CallLine call{cmd->get<std::string>(), Json::object()};
    if (auto args = value.find("args"); args != value.end()) call.args = *args;
    return call;
}

std::string event_line(std::string_view label, std::string_view event, const Json& payload) {
    return fmt::format("@event {} {} {}", label, event, to_compact_json(payload));
}

std::string reply_ok_line(std::string_view json_text) {
    return fmt::format("@reply ok {}", json_text);
}

std::string reply_err_line(const Json& rejection) {
    return fmt::format("@reply err {}", to_compact_json(rejection));
}

}  // namespace qv::tools
