#pragma once
// The messages of the command bridge between a page and the shell: a page call as the bridge
// script posts it, and the reply and event texts the shell sends back. Pure text work, no GTK.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace qv::shell::gtk {

struct PageCall {
    std::string command;
    Json args;  // the argument object as the page sent it ({} when absent)
    // The tag of the reply the page holds for this command ("" for none yet), when it asks for a
    // tagged reply; see SentLists.
    std::optional<std::string> known;
};

// What the page is told when its message is not a call with the view's token.
inline constexpr std::string_view kCallRefused = "call refused";

struct PageCallRefusal {
    std::string reason;  // for the log
    std::string reply;   // the error the page receives
};

// Reads one posted message {"token", "cmd", "args"[, "known"]}. Refused with kCallRefused when it
// is not such an object or its token differs from `token`: only the bridge script of the view's top
// frame knows the token. A call with the right token whose text holds a lone UTF-16 surrogate
// (which no UTF-8 text can carry) is refused with a reply that names the argument holding it. A
// message whose arrays and objects nest deeper than kMaxJsonDepth is refused, unread, with "call is
// nested deeper than 64 levels". A message that repeats a key in any object or writes an integer
// beyond 64 bits runs nothing: inside the arguments it is refused with the invalid-args text
// naming the argument ("invalid args `request` for command `create_prompt`: duplicate field
// `title`"), elsewhere with kCallRefused.
std::expected<PageCall, PageCallRefusal> parse_page_call(std::string_view message,
                                                         std::string_view token);

// Reply texts the bridge script unwraps: {"ok":true,"value":V} and {"ok":false,"error":E}.
// `json_text` is already JSON (see Responder::resolve) and is spliced in unchecked.
std::string success_reply(std::string_view json_text);
std::string failure_reply(const Json& error);

// One event delivery as the page's dispatcher reads it: {"event","id","payload"}.
std::string event_message(std::string_view event, std::uint64_t listener_id, const Json& payload);

}  // namespace qv::shell::gtk
