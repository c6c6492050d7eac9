#pragma once
// The line protocol of qv-call: one JSON object {"cmd": NAME, "args": VALUE} per input line, and
// the "@event" and "@reply" lines it writes between the program's own log lines.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/json_depth.h"

namespace qv::tools {

struct CallLine {
    std::string command;
    Json args;  // an empty object when the line has no "args"
};

// How deeply arrays and objects may nest in one line: the limit of every reader of outside JSON.
inline constexpr std::size_t kMaxLineDepth = kMaxJsonDepth;

// The call a line asks for, or why the line is not one (a sentence for the "@reply err" line). A
// line that holds a NUL byte, repeats a key in any object or writes an integer beyond 64 bits is
// not a call and runs nothing; such a fault inside the arguments is reported as the dispatcher
// reports a bad argument: "invalid args `request` for command `create_prompt`: duplicate field
// `title`".
std::expected<CallLine, std::string> parse_call_line(std::string_view line);

// "@event LABEL EVENT PAYLOAD", the payload as compact JSON.
std::string event_line(std::string_view label, std::string_view event, const Json& payload);

// What precedes the reply's JSON text on its line: the reply text as given, or the compact JSON
// of the rejection value.
inline constexpr std::string_view kReplyOk = "@reply ok ";
inline constexpr std::string_view kReplyErr = "@reply err ";

// "@reply err JSON" with the rejection value.
std::string reply_err_line(const Json& rejection);

}  // namespace qv::tools
