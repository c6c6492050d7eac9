// The program's start with something other than a regular file under a name SQLite opens beside
// the library (its log, the log's index, the rollback journal) or under the library's own name: a
// link to a file outside the data folder, a link to nothing, a folder, a named pipe. The start
// ends at once with a reason that names the entry and what it is, waits on nothing, creates and
// changes nothing outside the data folder, and loses no prompt. start_application runs for real in
// a child process (a start that waited on a pipe would hang the test otherwise).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "app/db/open_database.h"
#include "checking_shell.h"
#include "child_process.h"
#include "start_with.h"
#include "temp_folder.h"

namespace qv::startup {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kChildBound = 60s;
constexpr int kPrompts = 3;

// The shell of a start that got that far: it ends the process with status 0.
class EndingShell : public shell::Builder {
  public:
    void manage_state(std::type_index, std::shared_ptr<void>) override {}
    void set_command_handler(shell::CommandHandler) override {}
    void set_setup_hook(shell::SetupHook) override {}
    void set_exit_hook(std::function<void()>) override {}
    std::expected<void, std::string> run(config::AppContext) override {
        std::fflush(nullptr);
        std::_Exit(0);
    }
};

constexpr int kStartFailed = 93;

// Runs in the child, whose standard output and error go to `log_path`.
int start_in(const fs::path& home, const fs::path& log_path) {
    const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log < 0 || ::dup2(log, 1) < 0 || ::dup2(log, 2) < 0) return 90;
    ::setenv("LOCALAPPDATA", home.c_str(), 1);
    return qv::testing::start_with([] { return std::make_unique<EndingShell>(); }, kStartFailed);
}

bool make_library(const fs::path& db_path) {
    auto db = db::open_database(db_path);
    if (!db) return false;
    for (int i = 0; i < kPrompts; ++i) {
        if (!db->execute("INSERT INTO prompts (id, title, content, created_at, updated_at) "
                         "VALUES (?1, ?2, 'text', '2026-01-01T00:00:00+00:00', "
                         "'2026-01-01T00:00:00+00:00')",
                         "p" + std::to_string(i), "Prompt " + std::to_string(i))) {
            return false;
        }
    }
    return true;
}

std::int64_t prompts_in(const fs::path& db_path) {
    auto db = db::open_database(db_path);
    if (!db) return -1;
    auto count = db->query_row("SELECT COUNT(*) FROM prompts",
                               [](const db::Row& row) { return row.integer_at(0); });
    return count ? *count : -1;
}

// What is in `folder`, name and content, so that a change anywhere in it shows.
std::string contents_of(const fs::path& folder) {
    std::string out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        out += entry.path().lexically_relative(folder).string() + "=" +
               (entry.is_regular_file() ? qv::testing::file_text(entry.path()) : "?") + "\n";
    }
    return out;
}

enum class Plant { link_to_file, link_to_nothing, folder, named_pipe };

struct Case {
    const char* suffix;  // after "prompts.db"
    Plant plant;
    const char* kind;  // as the reason gives it
};

TEST(StrayEntryTest, AnEntryThatIsNoFileEndsTheStartWithItsNameAndTouchesNothingOutside) {
    const Case cases[] = {
        {"-wal", Plant::link_to_file, "a symbolic link"},
        {"-wal", Plant::link_to_nothing, "a symbolic link"},
        {"-wal", Plant::folder, "a folder"},
        {"-wal", Plant::named_pipe, "a named pipe (FIFO)"},
        {"-shm", Plant::link_to_file, "a symbolic link"},
        {"-shm", Plant::link_to_nothing, "a symbolic link"},
        {"-shm", Plant::folder, "a folder"},
        {"-shm", Plant::named_pipe, "a named pipe (FIFO)"},
        {"-journal", Plant::link_to_file, "a symbolic link"},
        {"-journal", Plant::link_to_nothing, "a symbolic link"},
        {"-journal", Plant::folder, "a folder"},
        {"-journal", Plant::named_pipe, "a named pipe (FIFO)"},
        {"", Plant::folder, "a folder"},
        {"", Plant::named_pipe, "a named pipe (FIFO)"},
    };
    for (const Case& c : cases) {
        const std::string entry_name = std::string("prompts.db") + c.suffix;
        SCOPED_TRACE(entry_name + " is " + c.kind +
                     (c.plant == Plant::link_to_nothing ? " to nothing" : ""));
        qv::testing::TempFolder home, outside, logs;
        const auto data_dir = home / "quorvinel";
        fs::create_directories(data_dir);
        const auto db_path = data_dir / "prompts.db";
        const bool library = c.suffix[0] != '\0';
        if (library) {
            ASSERT_TRUE(make_library(db_path));
        }
        std::ofstream(outside / "elsewhere.db") << std::string(4096, 'o');
        const auto entry = data_dir / entry_name;
        switch (c.plant) {
            case Plant::link_to_file:
                fs::create_symlink(outside / "elsewhere.db", entry);
                break;
            case Plant::link_to_nothing:
                fs::create_symlink(outside / "nothing.db", entry);
                break;
            case Plant::folder:
                fs::create_directories(entry / "inside");
                break;
            case Plant::named_pipe:
                ASSERT_EQ(::mkfifo(entry.c_str(), 0600), 0);
                break;
        }
        const std::string outside_before = contents_of(outside.path());
        const auto log_path = logs / "output.txt";

        const auto end =
            qv::testing::run_in_child([&] { return start_in(home.path(), log_path); }, kChildBound);
        const std::string output = qv::testing::file_text(log_path);
        EXPECT_TRUE(end.exited_with(kStartFailed)) << "the start " << end.describe() << ":\n"
                                                   << output;
        EXPECT_NE(output.find(entry.string() + " is " + c.kind + ", not a regular file"),
                  std::string::npos)
            << output;
        EXPECT_EQ(contents_of(outside.path()), outside_before);
        EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "nothing.db")));
        if (library) {
            fs::remove_all(entry);
            EXPECT_EQ(prompts_in(db_path), kPrompts);
        }
    }
}

}  // namespace
}  // namespace qv::startup
