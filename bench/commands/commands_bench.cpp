// list_prompts, search_prompts and export_prompts_json on a 10,000-prompt library, each through the
// dispatcher with the in-memory shell (decoding, handler and reply text), next to the sqlite3 shell
// producing the same rows as JSON from the same file (output thrown away). Run with
//   cmake -S . -B build/cmds-bench -G Ninja -DCMAKE_BUILD_TYPE=Release
//   -DQV_FOLDERS="base;shell;app" cmake --build build/cmds-bench --target qv_commands_bench &&
//   build/cmds-bench/bench/commands/qv_commands_bench
// from the repository root. Not part of the test run.
#include <benchmark/benchmark.h>

#include <asio/io_context.hpp>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/commands/dispatcher.h"
#include "app/db/open_database.h"
#include "app/state/app_state.h"
#include "base/log.h"
#include "bench/common/library.h"
#include "bench/common/sqlite3_shell.h"
#include "platform/desktop.h"
#include "platform/fake/focus.h"
#include "shell/fake/fake_app.h"
#include "shell/fake/recording_responder.h"

namespace {

// Matches the 1,111 prompts whose number begins with 1 (1, 10-19, 100-199, 1000-1999).
constexpr std::string_view kQuery = "number 1";

// The rows of a listing as one JSON array, written by SQLite itself.
std::string sqlite_json_query(std::string_view where) {
    return "SELECT json_group_array(json_object('id', p.id, 'title', p.title, 'content', "
           "p.content, 'category', p.category, 'tags', json((SELECT json_group_array(t.tag_name) "
           "FROM (SELECT tag_name FROM prompt_tags WHERE prompt_id = p.id ORDER BY tag_name) t)), "
           "'favorite', json(CASE WHEN p.favorite THEN 'true' ELSE 'false' END), 'usage_count', "
           "p.usage_count, 'created_at', p.created_at, 'updated_at', p.updated_at)) FROM (SELECT * "
           "FROM prompts " +
           std::string(where) + " ORDER BY updated_at DESC) p";
}

struct Library {
    qv::bench::LibraryFolder folder;
    qv::shell::fake::FakeApp app;
    qv::platform::FakeFocus focus;
    qv::platform::Desktop desktop{.focus = focus};
    asio::io_context io;

    Library() {
        auto db = qv::db::open_database(folder.file);
        if (!db) std::abort();
        qv::bench::fill_library(*db);
        app.manage(qv::make_app_state(std::move(*db), qv::InsertOptions{}, qv::kDefaultHotkey));
    }
};

void through_dispatcher(benchmark::State& state, Library& library, const std::string& command,
                        const qv::Json& args) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto [invocation, replies] = qv::shell::fake::make_invocation(command, args);
        if (!qv::commands::dispatch_command(library.app, library.desktop, invocation,
                                            library.io.get_executor())) {
            std::abort();
        }
        auto reply = replies->take();
        if (reply.size() != 1 || !reply[0].ok) std::abort();
        bytes = reply[0].json.size();
    }
    state.counters["reply_bytes"] = static_cast<double>(bytes);
}

void sqlite3_shell(benchmark::State& state, const Library& library, const std::string& query) {
    qv::bench::time_sqlite3_shell(state, library.folder.file, query);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    qv::log::set_sink([](std::string_view) {});  // list_prompts' own log lines
    {
        Library library;
        const std::string like = "WHERE title LIKE '%" + std::string(kQuery) +
                                 "%' OR content LIKE '%" + std::string(kQuery) + "%'";
        auto add = [](const char* name, auto&&... args) {
            benchmark::RegisterBenchmark(name, std::forward<decltype(args)>(args)...)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        };
        add("list_prompts through the dispatcher, 10000 prompts", through_dispatcher,
            std::ref(library), std::string("list_prompts"), qv::Json::object());
        add("sqlite3 shell: the same 10000 rows as JSON", sqlite3_shell, std::cref(library),
            sqlite_json_query(""));
        add("search_prompts through the dispatcher, 1111 of 10000 match", through_dispatcher,
            std::ref(library), std::string("search_prompts"), qv::Json{{"query", kQuery}});
        add("sqlite3 shell: the same 1111 rows as JSON", sqlite3_shell, std::cref(library),
            sqlite_json_query(like));
        add("export_prompts_json through the dispatcher, 10000 prompts", through_dispatcher,
            std::ref(library), std::string("export_prompts_json"), qv::Json::object());
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
