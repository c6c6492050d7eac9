#include "shell/gtk/page_call.h"

#include <sodium.h>

namespace qv::shell::gtk {

std::expected<PageCall, std::string> parse_page_call(std::string_view message,
                                                     std::string_view token) {
    Json value = Json::parse(message, nullptr, false);
    if (value.is_discarded() || !value.is_object()) return std::unexpected("not a call object");
    auto sent = value.find("token");
    if (sent == value.end() || !sent->is_string()) return std::unexpected("call without token");
    const auto& sent_token = sent->get_ref<const std::string&>();
    if (token.empty() || sent_token.size() != token.size() ||
        sodium_memcmp(sent_token.data(), token.data(), token.size()) != 0) {
        return std::unexpected("call with a wrong token");
    }
    auto cmd = value.find("cmd");
    if (cmd == value.end() || !cmd->is_string()) return std::unexpected("call without command");
    PageCall call;
    call.command = cmd->get<std::string>();
    auto args = value.find("args");
    call.args = (args == value.end() || args->is_null()) ? Json::object() : std::move(*args);
    return call;
}

std::string success_reply(std::string_view json_text) {
    // Spliced rather than re-serialised: replies can be long lists.
    if (!Json::accept(json_text)) return failure_reply("the command's reply is not JSON");
    std::string reply = "{\"ok\":true,\"value\":";
    reply += json_text;
    reply += '}';
    return reply;
}

std::string failure_reply(const Json& error) {
    Json reply = Json::object();
    reply["ok"] = false;
    reply["error"] = error;
    return to_compact_json(reply);
}

std::string event_message(std::string_view event, std::uint64_t listener_id, const Json& payload) {
    Json message = Json::object();
    message["event"] = event;
    message["id"] = listener_id;
    message["payload"] = payload;
    return to_compact_json(message);
}

}  // namespace qv::shell::gtk
