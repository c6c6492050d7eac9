#pragma once
// The shell a start-up test hands start_application: the in-memory one, whose run checks the
// started program through its command handler, as a page would, and ends the process with the
// number of the first check that failed (0: all held), after writing what it was to standard
// error. Checked: the set-up, the whole library listed, a change larger than the disk refused with
// the expected reason, the start-up snapshot's failure in the log, and every prompt still there.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "app/db/open_database.h"
#include "shell/fake/fake_app.h"
#include "shell/fake/recording_responder.h"
#include "shell/shell.h"

namespace qv::testing {

using namespace std::chrono_literals;

inline constexpr auto kReplyBound = 30s;
inline constexpr auto kSnapshotBound = 60s;

// Whether a line of the file at `path` begins with `prefix`, waiting up to `bound` for one.
inline bool wait_for_line(const std::filesystem::path& path, std::string_view prefix,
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
    // `refusal`: a text the refused change's error holds.
    CheckingShell(std::filesystem::path db_path, std::filesystem::path log_path, int stored,
                  std::string refusal)
        : db_path_(std::move(db_path)),
          log_path_(std::move(log_path)),
          stored_(stored),
          refusal_(std::move(refusal)) {}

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
        if (!created || created->ok || created->json.find(refusal_) == std::string::npos) {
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
    std::string refusal_;
    shell::fake::FakeApp app_;
    shell::CommandHandler handler_;
    shell::SetupHook setup_;
};

inline std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace qv::testing
