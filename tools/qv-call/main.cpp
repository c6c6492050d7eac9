// qv-call --db PATH [--windows LIST]
//
// Drives the application's command dispatcher headlessly, with the in-memory shell: one JSON call
// per input line, answered on standard output by the program's log lines, one "@event" line per
// event a page received and one "@reply" line. For tests and for scripting a library.
#include <asio/thread_pool.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/dispatcher.h"
#include "app/db/open_database.h"
#include "app/hotkey/thread_control.h"
#include "app/state/app_state.h"
#include "base/log.h"
#include "platform/desktop.h"
#include "platform/fake/desktop.h"
#include "shell/fake/fake_app.h"
#include "shell/fake/recording_responder.h"
#include "tools/qv-call/line_protocol.h"

namespace {

constexpr std::string_view kUsage = "usage: qv-call --db PATH [--windows LIST]";

std::mutex output_mutex;

// Every line of standard output goes through here, so that the log lines of the background
// runtime never cut into another line.
void write_line(std::string_view text, std::string_view more = {}) {
    std::lock_guard lock(output_mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fwrite(more.data(), 1, more.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::vector<std::string> window_list(std::string_view list) {
    std::vector<std::string> labels;
    if (list == "none") return labels;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t comma = list.find(',', start);
        if (comma == std::string_view::npos) comma = list.size();
        if (comma > start) labels.emplace_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return labels;
}

struct Options {
    std::string db_path;
    std::string windows = "main,palette";
};

// Whether the library file this run holds was replaced while it ran; its connection then refuses
// every statement, so no later line could be answered from the library.
bool library_replaced(const std::shared_ptr<qv::AppState>& state) {
    auto db = state->db->lock();
    return db && (*db)->replaced();
}

bool parse_options(int argc, char** argv, Options& options) {
    bool have_db = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if ((arg == "--db" || arg == "--windows") && i + 1 < argc) {
            (arg == "--db" ? options.db_path : options.windows) = argv[++i];
            have_db = have_db || arg == "--db";
        } else {
            return false;
        }
    }
    return have_db;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse_options(argc, argv, options)) {
        std::cerr << kUsage << '\n';
        return 2;
    }
    auto db = qv::db::open_database(options.db_path);
    if (!db) {
        std::cerr << "Error: " << db.error().text() << '\n';
        return 1;
    }

    // A run reads the library about once: through the engine's small default cache rather than
    // the program's memory map and large cache, whose pages would stay resident beside the reply.
    (void)db->execute_batch("PRAGMA mmap_size=0; PRAGMA cache_size=-2000");

    qv::log::set_sink([](std::string_view text) { write_line(text); });
    qv::shell::fake::FakeApp app(window_list(options.windows));
    // One call a line, most often one line a run: a kept reply would only be a second copy.
    const auto state = qv::make_app_state(std::move(*db), qv::InsertOptions{}, qv::kDefaultHotkey,
                                          qv::KeepReplies::No);
    app.manage(state);
    app.set_delivery_listener([](const qv::shell::fake::Delivery& delivery) {
        write_line(qv::tools::event_line(delivery.label, delivery.event, delivery.payload));
    });
    asio::thread_pool background(2);
    // No window of another program exists here, so show_palette records no target.
    qv::platform::FakeDesktop fakes;
    qv::platform::Desktop& desktop = fakes.desktop;

    int status = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        auto call = qv::tools::parse_call_line(line);
        if (!call) {
            write_line(qv::tools::reply_err_line(qv::Json(call.error())));
            continue;
        }
        auto [invocation, replies] =
            qv::shell::fake::make_invocation(call->command, std::move(call->args));
        bool handled = false;
        try {
            handled =
                qv::commands::dispatch_command(app, desktop, invocation, background.get_executor());
        } catch (const qv::shell::fake::ExitRequested& exit) {
            std::fflush(stdout);
            std::_Exit(exit.code);
        }
        if (!handled) {
            write_line(qv::tools::reply_err_line(
                qv::Json(qv::shell::command_not_found_text(call->command))));
            continue;
        }
        // Each line's reply comes before the next line is read, also for the background commands.
        std::optional<qv::shell::fake::Reply> reply;
        while (!(reply = replies->take_first(std::chrono::hours(1)))) {
        }
        // The reply text is written as it is, never copied into a line of its own.
        write_line(reply->ok ? qv::tools::kReplyOk : qv::tools::kReplyErr, reply->json);
        if (library_replaced(state)) {
            std::cerr << "Error: " << qv::db::kLibraryReplacedText << '\n';
            status = 1;
            break;
        }
    }
    background.join();
    // A hotkey thread started by register_hotkey uses the shell and desktop above.
    (void)qv::app_hotkey::stop_hotkey_thread(*state);
    return status;
}
