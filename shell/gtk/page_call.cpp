#include "shell/gtk/page_call.h"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <vector>

#include "base/json_depth.h"
#include "base/json_reader.h"
#include "base/json_string_scanner.h"
#include "shell/shell.h"

namespace qv::shell::gtk {
namespace {

// U+FFFF, a noncharacter no page text needs, stands in for a lone surrogate so that the rest of
// the message can still be read and the argument that held it named.
constexpr std::string_view kLoneSurrogateMark = "\\uffff";
constexpr std::string_view kLoneSurrogateUtf8 = "\xEF\xBF\xBF";

std::optional<unsigned> hex4(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        value <<= 4;
        if (c >= '0' && c <= '9') {
            value |= static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value |= static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value |= static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

// The message with each \uXXXX escape of a surrogate that is not half of a pair replaced by the
// mark, or nothing when it has none. A page's JSON.stringify writes such a surrogate as an escape,
// which the JSON reader refuses.
std::optional<std::string> mark_lone_surrogates(std::string_view text) {
    std::string marked;
    bool found = false;
    std::size_t copied = 0;
    for (std::size_t open = text.find('"'); open != std::string_view::npos;) {
        const std::size_t close = std::min(json_string_end(text, open), text.size());
        for (std::size_t i = open + 1; i < close; ++i) {
            if (text[i] != '\\' || i + 1 >= text.size()) continue;
            if (text[i + 1] != 'u') {
                ++i;
                continue;
            }
            const auto unit = hex4(text, i + 2);
            if (!unit || *unit < 0xD800 || *unit > 0xDFFF) {
                i += 1;
                continue;
            }
            if (*unit <= 0xDBFF && i + 7 < text.size() && text[i + 6] == '\\' &&
                text[i + 7] == 'u') {
                if (const auto low = hex4(text, i + 8); low && *low >= 0xDC00 && *low <= 0xDFFF) {
                    i += 11;
                    continue;
                }
            }
            marked.append(text.substr(copied, i - copied));
            marked.append(kLoneSurrogateMark);
            copied = i + 6;
            i += 5;
            found = true;
        }
        open = close < text.size() ? text.find('"', close + 1) : std::string_view::npos;
    }
    if (!found) return std::nullopt;
    marked.append(text.substr(copied));
    return marked;
}

// Whether a key or text anywhere in `value` holds the mark; walked without recursion.
bool holds_mark(const Json& value) {
    std::vector<const Json*> pending{&value};
    while (!pending.empty()) {
        const Json* next = pending.back();
        pending.pop_back();
        if (next->is_string()) {
            if (next->get_ref<const std::string&>().find(kLoneSurrogateUtf8) != std::string::npos) {
                return true;
            }
        } else if (next->is_object()) {
            for (const auto& [key, member] : next->items()) {
                if (key.find(kLoneSurrogateUtf8) != std::string::npos) return true;
                pending.push_back(&member);
            }
        } else if (next->is_array()) {
            for (const auto& element : *next) pending.push_back(&element);
        }
    }
    return false;
}

std::unexpected<PageCallRefusal> refused(std::string reason) {
    return std::unexpected(
        PageCallRefusal{.reason = std::move(reason), .reply = std::string(kCallRefused)});
}

}  // namespace

std::expected<PageCall, PageCallRefusal> parse_page_call(std::string_view message,
                                                         std::string_view token) {
    // Before anything is parsed: a value nested without end would be copied one call per level.
    if (json_nests_deeper_than(message, kMaxJsonDepth)) {
        return std::unexpected(PageCallRefusal{
            .reason = "nested too deeply",
            .reply = fmt::format("call is nested deeper than {} levels", kMaxJsonDepth)});
    }
    const auto marked = mark_lone_surrogates(message);
    auto read = read_json_text(marked ? std::string_view(*marked) : message);
    if (!read || !read->value.is_object()) return refused("not a call object");
    Json& value = read->value;
    auto sent = value.find("token");
    if (sent == value.end() || !sent->is_string()) return refused("call without token");
    const auto& sent_token = sent->get_ref<const std::string&>();
    if (token.empty() || sent_token.size() != token.size() ||
        sodium_memcmp(sent_token.data(), token.data(), token.size()) != 0) {
        return refused("call with a wrong token");
    }
    auto cmd = value.find("cmd");
    if (cmd == value.end() || !cmd->is_string()) return refused("call without command");
    // A message that says a thing twice, or a number no integer holds, runs nothing; the page is
    // told which argument did.
    for (const JsonFault& fault : read->faults) {
        if (!member_holding(value, "args", fault))
            return refused("a repeated key or a wide integer");
    }
    if (!read->faults.empty()) {
        const JsonFault& fault = read->faults.front();
        return std::unexpected(PageCallRefusal{
            .reason = "an argument says a thing twice or holds a wide integer",
            .reply = invalid_args_text(*member_holding(value, "args", fault),
                                       cmd->get_ref<const std::string&>(), fault.cause())});
    }
    PageCall call;
    call.command = cmd->get<std::string>();
    auto args = value.find("args");
    call.args = (args == value.end() || args->is_null()) ? Json::object() : std::move(*args);
    if (auto known = value.find("known"); known != value.end() && known->is_string()) {
        call.known = known->get<std::string>();
    }
    if (marked) {
        // The page's own call, with text that UTF-8 cannot carry: say which argument holds it.
        if (call.args.is_object()) {
            for (const auto& [key, member] : call.args.items()) {
                if (key.find(kLoneSurrogateUtf8) == std::string::npos && !holds_mark(member)) {
                    continue;
                }
                std::string text =
                    invalid_args_text(key, call.command, "text holds a lone UTF-16 surrogate");
                return std::unexpected(
                    PageCallRefusal{.reason = "lone surrogate", .reply = std::move(text)});
            }
        }
        return std::unexpected(PageCallRefusal{
            "lone surrogate", fmt::format("invalid args for command `{}`: text holds a lone "
                                          "UTF-16 surrogate",
                                          call.command)});
    }
    return call;
}

std::string success_reply(std::string_view json_text) {
    // Spliced rather than re-serialised or checked again: replies can be long lists, and every
    // responder is given text that one of our JSON writers produced.
    constexpr std::string_view kOpen = "{\"ok\":true,\"value\":";
    std::string reply;
    reply.reserve(kOpen.size() + json_text.size() + 1);
    reply += kOpen;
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
