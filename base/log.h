#pragma once
// The plain progress log. Each call writes one whole line and flushes it; lines from different
// threads never interleave. Line breaks inside a message are written as \n and \r so that every
// entry stays one line: on purpose, an error's debug form with its "Caused by:" lines prints as
// one line, so each line of the log is one entry.
#include <fmt/format.h>

#include <string_view>

namespace qv::log {

void line(std::string_view text);        // standard output
void error_line(std::string_view text);  // standard error

template <typename... Args>
void info(fmt::format_string<Args...> format, Args&&... args) {
    line(fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void error(fmt::format_string<Args...> format, Args&&... args) {
    error_line(fmt::format(format, std::forward<Args>(args)...));
}

// Redirects standard-output lines to a sink (tools and tests that interleave their own output);
// an empty sink restores standard output.
using Sink = void (*)(std::string_view line);
void set_sink(Sink sink);

}  // namespace qv::log
