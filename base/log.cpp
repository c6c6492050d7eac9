/*
 * Turns each message into one line and hands it, under one mutex shared by both streams, to
 * stdout, stderr or the sink, which replaces stdout alone.
 */
#include "base/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace qv::log {
namespace {

std::mutex& log_mutex() {
    static std::mutex m;
    return m;
}

std::atomic<Sink> g_sink{nullptr};

std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 1);
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += c;
        }
    }
    return out;
}

void write(std::FILE* stream, std::string_view text) {
    std::string out = one_line(text);
    out += '\n';
    std::lock_guard lock(log_mutex());
    std::fwrite(out.data(), 1, out.size(), stream);
    std::fflush(stream);
}

}  // namespace

void line(std::string_view text) {
    if (Sink sink = g_sink.load()) {
        std::lock_guard lock(log_mutex());
        // The sink runs with the mutex held, so it must not log anything itself, and the text it
        // gets lasts only for this call.
        sink(one_line(text));
        return;
    }
    write(stdout, text);
}

void error_line(std::string_view text) { write(stderr, text); }

void set_sink(Sink sink) { g_sink.store(sink); }

}  // namespace qv::log
