// list_prompts, search_prompts and export_prompts_json on a 10,000-prompt library, each through the
// dispatcher with the in-memory shell (decoding, handler and reply text), next to the sqlite3 shell
// producing the same rows as JSON from the same file (output thrown away), the two sides' runs
// interleaved and their medians compared; first, the peak resident memory of one list_prompts
// over 100,000 prompts beside its reply's size (when qv-call is built too); last, reading a page's
// call text beside the JSON parser alone. bench/commands/run.sh builds and runs it; it is not part
// of the test run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/commands/dispatcher.h"
#include "app/db/open_database.h"
#include "app/state/app_state.h"
#include "base/json_reader.h"
#include "base/log.h"
#include "bench/common/interleaved.h"
#include "bench/common/library.h"
#include "bench/common/sqlite3_shell.h"
#include "platform/desktop.h"
#include "platform/fake/desktop.h"
#include "shell/fake/fake_app.h"
#include "shell/fake/recording_responder.h"

extern char** environ;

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
    qv::platform::FakeDesktop fakes;
    qv::platform::Desktop& desktop = fakes.desktop;
    asio::io_context io;

    Library() {
        auto db = qv::db::open_database(folder.file);
        if (!db) std::abort();
        qv::bench::fill_library(*db);
        app.manage(qv::make_app_state(std::move(*db), qv::InsertOptions{}, qv::kDefaultHotkey));
    }
};

// One list_prompts over 100,000 prompts in a qv-call process of its own: its peak resident memory
// (the program, SQLite's memory-mapped reads of the library and the reply) beside the reply's
// size. The reply goes to a file, so its size can be read.
void report_peak_memory() {
#ifdef QV_CALL_PATH
    constexpr int kPrompts = 100'000;
    qv::bench::LibraryFolder folder;
    {
        auto db = qv::db::open_database(folder.file);
        if (!db) std::abort();
        qv::bench::fill_library(*db, kPrompts);
    }
    const auto input = folder.dir / "calls.txt";
    const auto output = folder.dir / "out.txt";
    std::ofstream(input) << R"({"cmd": "list_prompts"})" << '\n';
    std::vector<std::string> args = {QV_CALL_PATH, "--db", folder.file.string()};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    if (posix_spawn(&pid, QV_CALL_PATH, &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::abort();
    }
    std::ifstream lines(output);
    std::string line;
    std::size_t reply_bytes = 0;
    while (std::getline(lines, line)) {
        if (line.starts_with("@reply ok ")) reply_bytes = line.size() - 10;
    }
    if (reply_bytes == 0) std::abort();
    const double reply_mb = static_cast<double>(reply_bytes) / 1e6;
    const double peak_mb = static_cast<double>(usage.ru_maxrss) * 1024 / 1e6;
    std::printf(
        "qv-call, one list_prompts at %d prompts: reply %.1f MB, peak resident %.1f MB = %.2fx "
        "the reply (library file %.1f MB)\n\n",
        kPrompts, reply_mb, peak_mb, peak_mb / reply_mb,
        static_cast<double>(std::filesystem::file_size(folder.file)) / 1e6);
#endif
}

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

constexpr int kCallsPerRun = 20;

// A page's create_prompt call as the bridge receives it: a 100 KB content and a few tags.
std::string create_call_text() {
    qv::Json request = {{"title", "A prompt of some length"},
                        {"content", std::string(100'000, 'x')},
                        {"tags", {"work", "drafts", "long"}},
                        {"category", "Writing"}};
    return qv::Json{{"token", "0123456789abcdef0123456789abcdef"},
                    {"cmd", "create_prompt"},
                    {"args", {{"request", request}}}}
        .dump();
}

// Reading the call text the way the bridge and qv-call read it, noting repeated keys and wide
// integers, beside the parser alone.
void read_call(benchmark::State& state, const std::string& text, bool noting_faults) {
    for (auto _ : state) {
        if (noting_faults) {
            auto read = qv::read_json_text(text);
            if (!read || !read->faults.empty()) std::abort();
            benchmark::DoNotOptimize(read->value);
        } else {
            qv::Json value = qv::Json::parse(text);
            benchmark::DoNotOptimize(value);
        }
    }
}

#ifdef QV_CALL_PATH
// One qv-call process answering kCallsPerRun list_prompts lines.
void qv_call(benchmark::State& state, const Library& library) {
    const auto input = library.folder.dir / "list_calls.txt";
    {
        std::ofstream lines(input);
        for (int i = 0; i < kCallsPerRun; ++i) lines << R"({"cmd": "list_prompts"})" << '\n';
    }
    qv::bench::time_process(state, {QV_CALL_PATH, "--db", library.folder.file.string()}, input);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    qv::log::set_sink([](std::string_view) {});  // list_prompts' own log lines
    report_peak_memory();
    Library library;
    const std::string like = "WHERE title LIKE '%" + std::string(kQuery) + "%' OR content LIKE '%" +
                             std::string(kQuery) + "%'";
    auto add = [](const char* name, auto&&... args) {
        benchmark::RegisterBenchmark(name, std::forward<decltype(args)>(args)...)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    };
    const std::string list = "list_prompts through the dispatcher, 10000 prompts";
    const std::string list_shell = "sqlite3 shell: the same 10000 rows as JSON";
    const std::string search = "search_prompts through the dispatcher, 1111 of 10000 match";
    const std::string search_shell = "sqlite3 shell: the same 1111 rows as JSON";
    const std::string dump = "export_prompts_json through the dispatcher, 10000 prompts";
    add(list.c_str(), through_dispatcher, std::ref(library), std::string("list_prompts"),
        qv::Json::object());
    add(list_shell.c_str(), sqlite3_shell, std::cref(library), sqlite_json_query(""));
    add(search.c_str(), through_dispatcher, std::ref(library), std::string("search_prompts"),
        qv::Json{{"query", kQuery}});
    add(search_shell.c_str(), sqlite3_shell, std::cref(library), sqlite_json_query(like));
    add(dump.c_str(), through_dispatcher, std::ref(library), std::string("export_prompts_json"),
        qv::Json::object());
    const std::string calls = "qv-call, 20 list_prompts calls on 10000 prompts";
    const std::string calls_shell = "sqlite3 shell: the same JSON query 20 times";
#ifdef QV_CALL_PATH
    add(calls.c_str(), qv_call, std::cref(library));
    std::string twenty;
    for (int i = 0; i < kCallsPerRun; ++i) twenty += sqlite_json_query("") + ";";
    add(calls_shell.c_str(), sqlite3_shell, std::cref(library), twenty);
#endif
    const std::string read = "reading a create_prompt call of 100 KB, noting repeated keys";
    const std::string parse = "the parser alone on the same call";
    const std::string call_text = create_call_text();
    benchmark::RegisterBenchmark(read.c_str(), read_call, call_text, true)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(parse.c_str(), read_call, call_text, false)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    return qv::bench::run_interleaved(argc, argv,
                                      {{list, list_shell},
                                       {search, search_shell},
                                       {dump, list_shell},
                                       {calls, calls_shell},
                                       {read, parse}});
}
