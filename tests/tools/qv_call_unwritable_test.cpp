// qv-call on a data folder that takes no writes: a disk with no room (or 16 KiB) left under a
// library closed cleanly, so that SQLite would have to make the log's index before it could read
// a page, and a read-only folder. qv-call counts and lists the whole library, refuses a change
// with the reason, and the library keeps every prompt. The disk is a tmpfs in a mount namespace
// of its own (unshare), so nothing outside the test sees it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "app/db/open_database.h"
#include "base/json.h"
#include "qv_call_support.h"
#include "temp_folder.h"

namespace qv::tools::testing {
namespace {

constexpr int kPrompts = 200;
constexpr int kCannotMount = 77;

void make_library(const std::filesystem::path& path) {
    auto db = db::open_database(path);
    ASSERT_TRUE(db) << db.error().text();
    ASSERT_TRUE(db->execute_batch("BEGIN"));
    for (int i = 0; i < kPrompts; ++i) {
        ASSERT_TRUE(db->execute(
            "INSERT INTO prompts (id, title, content, created_at, updated_at) "
            "VALUES (?1, ?2, ?3, '2026-01-01T00:00:00+00:00', "
            "'2026-01-01T00:00:00+00:00')",
            "p" + std::to_string(i), "Prompt " + std::to_string(i), std::string(500, 'x')));
    }
    ASSERT_TRUE(db->execute_batch("COMMIT"));
}

std::int64_t prompts_in(const std::filesystem::path& path) {
    auto db = db::open_database(path);
    if (!db) return -1;
    auto count = db->query_row("SELECT COUNT(*) FROM prompts",
                               [](const db::Row& row) { return row.integer_at(0); });
    return count ? *count : -1;
}

struct Case {
    const char* what;
    const char* prepare;  // shell commands run on the disk before qv-call, $Q the data folder
    bool read_only;
};

TEST(QvCallOnAnUnwritableFolder, CountsAndListsTheWholeLibraryAndRefusesAChangeWithTheReason) {
    const Case cases[] = {
        {"a full disk", "dd if=/dev/zero of=\"$D/filler\" bs=4096 2>/dev/null; true", false},
        {"16 KiB left on the disk",
         "dd if=/dev/zero of=\"$D/filler\" bs=4096 2>/dev/null; truncate -s -16K \"$D/filler\"",
         false},
        {"a read-only folder", "mount --bind \"$Q\" \"$Q\" && mount -o remount,ro,bind \"$Q\"",
         true},
    };
    qv::testing::TempFolder work;
    const auto library = work / "library.db";
    make_library(library);
    ASSERT_FALSE(std::filesystem::exists(work / "library.db-wal"));
    std::ofstream(work / "in.txt")
        << R"({"cmd": "count_prompts"})"
           "\n"
        << R"({"cmd": "list_prompts"})"
           "\n"
        << R"({"cmd": "create_prompt", "args": {"request": {"title": "T", "content": "C", "tags": []}}})"
        << "\n";
    const auto disk = work / "disk";
    std::filesystem::create_directory(disk);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The data folder's path inside the namespace, as qv-call names it.
        const auto data = disk / "quorvinel";
        std::ofstream(work / "run.sh")
            << "D=" << quoted(disk) << "; Q=" << quoted(data) << "\n"
            << "mount -t tmpfs -o size=3m tmpfs \"$D\" || exit 77\n"
            << "mkdir \"$Q\" && cp " << quoted(library) << " \"$Q/prompts.db\" || exit 90\n"
            << c.prepare << " || exit 77\n"
            << "timeout 120 " << QV_CALL_PATH << " --db \"$Q/prompts.db\" < "
            << quoted(work / "in.txt") << " > " << quoted(work / "out.txt") << " 2> "
            << quoted(work / "err.txt") << "\n"
            << "status=$?\n"
            << "cp \"$Q/prompts.db\" " << quoted(work / "after.db") << "\n"
            << "exit $status\n";
        const std::string command =
            "unshare -m --propagation private sh " + quoted(work / "run.sh");
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw)) << "the shell died";
        if (WEXITSTATUS(raw) == kCannotMount) {
            GTEST_SKIP() << "this machine lets the test mount no tmpfs or read-only folder";
        }
        const Outcome run{
            .status = WEXITSTATUS(raw), .out = {}, .err = read_file(work / "err.txt")};
        std::vector<std::string> out;  // the reply lines
        {
            std::istringstream lines(read_file(work / "out.txt"));
            for (std::string line; std::getline(lines, line);) {
                if (line.starts_with("@reply ")) out.push_back(line);
            }
        }
        EXPECT_EQ(run.status, 0) << run.err;
        ASSERT_EQ(out.size(), 3u) << read_file(work / "out.txt") << run.err;
        EXPECT_EQ(out[0], "@reply ok " + std::to_string(kPrompts));
        ASSERT_TRUE(out[1].starts_with("@reply ok ")) << out[1];
        EXPECT_EQ(Json::parse(out[1].substr(10)).size(), static_cast<std::size_t>(kPrompts));
        const std::string reason = c.read_only ? "the folder " + data.string() + " is read-only"
                                               : "database or disk is full";
        EXPECT_TRUE(out[2].starts_with("@reply err ")) << out[2];
        EXPECT_NE(out[2].find(reason), std::string::npos) << out[2];
        EXPECT_NE(run.err.find("is open for reading only: "), std::string::npos) << run.err;
        EXPECT_EQ(prompts_in(work / "after.db"), kPrompts);
        std::filesystem::remove(work / "after.db");
    }
}

}  // namespace
}  // namespace qv::tools::testing
