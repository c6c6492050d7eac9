// The program's start-up on a disk that the library's own writes filled: it still starts and lists
// the whole library, the start-up snapshot fails and says so, a change that finds no room is
// refused with SQLite's "database or disk is full", and every prompt saved before is still there.
// start_application runs for real, with the in-memory shell and desktop in place of the GTK and
// X11 ones; the shell's run checks the running program through its command handler, as a page
// would, and ends the process with the number of the first check that failed.
//
// The disk is a small tmpfs, mounted in a mount namespace of a child process: reading an unwritten
// stretch of a mapped tmpfs file needs a page that the full tmpfs cannot give, so a copy that took
// unwritten pages for written ones ends the process with SIGBUS there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "app/db/open_database.h"
#include "app/startup/start_application.h"
#include "child_process.h"
#include "platform/fake/desktop.h"
#include "shell/fake/fake_app.h"
#include "shell/fake/recording_responder.h"
#include "small_disk.h"
#include "temp_folder.h"

namespace qv::startup {
namespace {

using namespace std::chrono_literals;

using qv::testing::kCannotMount;
using qv::testing::mount_small_disk;
constexpr auto kReplyBound = 30s;
constexpr auto kSnapshotBound = 60s;
constexpr auto kChildBound = 240s;

// Fills the library at `db_path` with prompts until the disk refuses one; the number stored, or
// -1 when the disk did not fill up.
int fill_library(const std::filesystem::path& db_path) {
    auto filling = db::open_database(db_path);
    if (!filling) return -1;
    const std::string content(20000, 'x');
    int stored = 0;
    for (int i = 0; i < 1000; ++i) {
        auto added = filling->execute(
            "INSERT INTO prompts (id, title, content, created_at, updated_at) VALUES (?1, ?2, ?3, "
            "'2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00')",
            "p" + std::to_string(i), "Prompt " + std::to_string(i), content);
        if (!added) break;
        ++stored;
    }
    return stored == 0 || stored == 1000 ? -1 : stored;
}

// Whether a line of the file at `path` begins with `prefix`, waiting up to `bound` for one.
bool wait_for_line(const std::filesystem::path& path, std::string_view prefix,
                   std::chrono::steady_clock::duration bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (true) {
        std::ifstream file(path);
        for (std::string line; std::getline(file, line);) {
            if (line.starts_with(prefix)) return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

// The shell the start-up is handed: the in-memory one, whose run checks the started program and
// ends the process with the number of the first check that failed (0: all held), after writing
// what it was to standard error.
class CheckingShell : public shell::Builder {
  public:
    CheckingShell(std::filesystem::path db_path, std::filesystem::path log_path, int stored)
        : db_path_(std::move(db_path)), log_path_(std::move(log_path)), stored_(stored) {}

    void manage_state(std::type_index type, std::shared_ptr<void> state) override {
        app_.manage_state(type, std::move(state));
    }
    void set_command_handler(shell::CommandHandler handler) override {
        handler_ = std::move(handler);
    }
    void set_setup_hook(shell::SetupHook hook) override { setup_ = std::move(hook); }
    void set_exit_hook(std::function<void()>) override {}

    std::expected<void, std::string> run(config::AppContext) override {
        std::fflush(nullptr);
        const int failed = first_failed_check();
        std::fflush(nullptr);
        std::_Exit(failed);
    }

  private:
    // The reply to one page call from the main window, or nothing when none came in time.
    std::optional<shell::fake::Reply> call(std::string command, Json args) {
        auto [invocation, replies] = shell::fake::make_invocation(std::move(command), args);
        if (!handler_(app_, invocation)) return std::nullopt;
        return replies->take_first(kReplyBound);
    }

    int fail(int number, const std::string& what) {
        std::fprintf(stderr, "check %d failed: %s\n", number, what.c_str());
        return number;
    }

    int first_failed_check() {
        if (auto set_up = setup_(app_); !set_up) return fail(1, "set-up: " + set_up.error());

        auto listed = call("list_prompts", Json::object());
        if (!listed || !listed->ok) {
            return fail(2, "list_prompts: " + (listed ? listed->json : "no reply"));
        }
        const Json list = listed->value();
        if (!list.is_array() || static_cast<int>(list.size()) != stored_) {
            return fail(3, "list_prompts listed " + std::to_string(list.size()) + " of " +
                               std::to_string(stored_) + " prompts");
        }

        // Larger than the whole disk: no room can be found for it.
        const Json request = {{"title", "One too many"},
                              {"content", std::string(4 << 20, 'y')},
                              {"category", nullptr},
                              {"tags", Json::array()}};
        auto created = call("create_prompt", {{"request", request}});
        if (!created || created->ok ||
            created->json.find("database or disk is full") == std::string::npos) {
            return fail(4, "create_prompt: " + (created ? created->json : "no reply"));
        }

        if (!wait_for_line(log_path_, "backup failed: ", kSnapshotBound)) {
            return fail(5, "no \"backup failed: \" line in the log");
        }

        auto reading = db::open_database(db_path_);
        if (!reading) return fail(6, "reopening the library: " + reading.error().text());
        auto count = reading->query_row("SELECT COUNT(*) FROM prompts",
                                        [](const db::Row& row) { return row.integer_at(0); });
        if (!count || *count != stored_) return fail(7, "prompts lost after the refused change");
        auto check = reading->query_row("PRAGMA integrity_check",
                                        [](const db::Row& row) { return row.text_at(0); });
        if (!check || *check != "ok") return fail(8, "the library is damaged");
        return 0;
    }

    std::filesystem::path db_path_, log_path_;
    int stored_;
    shell::fake::FakeApp app_;
    shell::CommandHandler handler_;
    shell::SetupHook setup_;
};

// Runs in the child, whose standard output and error go to `log_path`.
int fill_then_start(const std::filesystem::path& disk, const std::filesystem::path& log_path) {
    const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0) return 90;
    if (!mount_small_disk(disk, "3m")) return kCannotMount;
    const auto data_dir = disk / "quorvinel";
    std::filesystem::create_directories(data_dir);
    const auto db_path = data_dir / "prompts.db";
    const int stored = fill_library(db_path);
    if (stored < 0) return 91;
    ::setenv("LOCALAPPDATA", disk.c_str(), 1);

    static platform::FakeDesktop fakes;
    Backends backends{
        .make_shell =
            [&](const ShellSettings&) {
                return std::make_unique<CheckingShell>(db_path, log_path, stored);
            },
        .open_desktop = []() -> std::expected<platform::Desktop, std::string> {
            return fakes.desktop;
        },
        .claim_instance = {},
        .updater_settings = {},
    };
    auto started = start_application(backends);
    std::fprintf(stderr, "start_application returned: %s\n",
                 started ? "without an error" : started.error().text().c_str());
    return 92;
}

std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(FullDiskTest, StartsListsTheWholeLibraryAndRefusesAChangeThatFindsNoRoom) {
    testing::TempFolder disk;
    testing::TempFolder logs;
    const auto log_path = logs / "output.txt";
    const auto child = qv::testing::run_in_child(
        [&] { return fill_then_start(disk.path(), log_path); }, kChildBound);
    if (child.timed_out) {
        FAIL() << "the start-up did not end within " << kChildBound.count() << " s:\n"
               << file_text(log_path);
    }
    if (child.exited_with(kCannotMount)) {
        GTEST_SKIP() << "this machine lets the test mount no tmpfs";
    }
    ASSERT_TRUE(child.status) << "the program " << child.describe() << ":\n" << file_text(log_path);
    const int first_failed_check = *child.status;
    EXPECT_EQ(first_failed_check, 0) << "the program's output:\n" << file_text(log_path);
}

}  // namespace
}  // namespace qv::startup
