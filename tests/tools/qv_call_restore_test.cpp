// qv-call writing the library, as a long-lived second program would, while the program's start
// finds the library damaged and restores its snapshot: no acknowledged create is lost, and qv-call
// goes on writing into the restored library, which keeps its file.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/db/database.h"
#include "app/db/open_database.h"
#include "backup/restore.h"
#include "backup/snapshot.h"
#include "backup/verify.h"
#include "base/json.h"
#include "child_process.h"
#include "temp_folder.h"

namespace qv::tools::testing {
namespace {

using namespace std::chrono_literals;

// The titles of the prompts in the library at `path` (read through a plain connection).
std::set<std::string> titles_in(const std::filesystem::path& path) {
    auto db = db::Database::open(path, sqlite::kOpenReadOnly);
    EXPECT_TRUE(db) << path;
    std::set<std::string> titles;
    if (!db) return titles;
    auto statement = db->prepare("SELECT title FROM prompts");
    EXPECT_TRUE(statement) << statement.error().text();
    if (!statement) return titles;
    while (true) {
        auto stepped = statement->step();
        EXPECT_TRUE(stepped) << stepped.error().text();
        if (!stepped || !*stepped) break;
        titles.insert(*statement->row().text_at(0));
    }
    return titles;
}

// The file kept aside under `name` + ".STAMP.damaged", or empty.
std::filesystem::path kept_aside(const std::filesystem::path& dir, const std::string& name) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string found = entry.path().filename().string();
        if (found.starts_with(name + ".") && found.ends_with(".damaged") &&
            found.size() == name.size() + 1 + 15 + 8) {
            return entry.path();
        }
    }
    return {};
}

struct Answer {
    std::string title;
    bool ok = false;
    std::string reply = {};
    bool after_restore = false;  // sent once the restore had returned
};

TEST(QvCallBesideARestore, EveryAcknowledgedCreateIsInTheRestoredLibraryOrKeptAside) {
    qv::testing::TempFolder dir;
    const auto db_path = dir / "prompts.db";
    const backup::BackupConfig config{db_path, dir / "backups"};
    {
        auto db = db::open_database(db_path);
        ASSERT_TRUE(db) << db.error().text();
        ASSERT_TRUE(db->execute_batch("BEGIN"));
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(
                db->execute("INSERT INTO prompts (id, title, content, created_at, "
                            "updated_at) VALUES (?1, ?2, 'c', '2026-01-01T00:00:00+00:00', "
                            "'2026-01-01T00:00:00+00:00')",
                            "p" + std::to_string(i), "seed " + std::to_string(i)));
        }
        ASSERT_TRUE(db->execute_batch("COMMIT"));
    }
    auto snapshot = backup::create_snapshot(config);
    ASSERT_TRUE(snapshot) << snapshot.error().debug();
    {
        // 600 bytes of the version table's root page: the check fails, creates still work.
        auto db = db::Database::open(db_path);
        ASSERT_TRUE(db);
        auto root = db->query_row(
            "SELECT rootpage FROM sqlite_master WHERE name = "
            "'prompt_versions'",
            [](const db::Row& row) { return row.integer_at(0); });
        ASSERT_TRUE(root && *root > 0);
        auto page =
            db->query_row("PRAGMA page_size", [](const db::Row& row) { return row.integer_at(0); });
        ASSERT_TRUE(page && *page > 0);
        std::FILE* file = std::fopen(db_path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        std::fseek(file, static_cast<long>((*root - 1) * *page), SEEK_SET);
        const std::string junk(600, '\x5a');
        std::fwrite(junk.data(), 1, junk.size(), file);
        std::fclose(file);
    }
    ASSERT_FALSE(backup::check_database(db_path)) << "the damage went unnoticed";

    qv::testing::ChildProcess writer(QV_CALL_PATH, {"--db", db_path.string(), "--windows", "none"},
                                     dir / "qv-call.err");
    std::mutex mutex;
    std::vector<Answer> answers;
    std::atomic<bool> restored{false}, stop{false}, gone{false};
    std::thread feeding([&] {
        for (int i = 0; !stop; ++i) {
            Answer answer{.title = "written " + std::to_string(i), .after_restore = restored};
            const bool sent = writer.send(R"({"cmd": "create_prompt", "args": {"request": )"
                                          R"({"title": ")" +
                                          answer.title + R"(", "content": "c", "tags": []}}})");
            auto reply = sent ? writer.read_until("@reply ", 30s) : std::nullopt;
            if (!reply) break;  // qv-call has stopped
            answer.ok = reply->starts_with("@reply ok ");
            answer.reply = *reply;
            std::lock_guard lock(mutex);
            answers.push_back(std::move(answer));
        }
        gone = true;
    });
    const auto answered = [&] {
        std::lock_guard lock(mutex);
        return answers.size();
    };
    const auto wait_for_answers = [&](std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (answered() < count && !gone && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(2ms);
    };
    wait_for_answers(5);
    ASSERT_GE(answered(), 5u) << "qv-call answered no creates: " << writer.errors();

    const auto result = backup::verify_or_restore(config);
    restored = true;
    const std::size_t before = answered();
    wait_for_answers(before + 5);
    stop = true;
    feeding.join();
    const int status = writer.stop();
    ASSERT_TRUE(result) << result.error().debug();

    const auto library = titles_in(db_path);
    EXPECT_EQ(library.count("seed 299"), 1u) << "the snapshot was not restored";
    // What reached the damaged library before the restore took the write lock is in the files
    // kept aside; read them where they stand together again.
    std::set<std::string> aside;
    const auto aside_file = kept_aside(dir.path(), "prompts.db");
    ASSERT_FALSE(aside_file.empty()) << "the damaged library was not kept aside";
    qv::testing::TempFolder reading;
    std::filesystem::copy_file(aside_file, reading / "aside.db");
    if (const auto log = kept_aside(dir.path(), "prompts.db-wal"); !log.empty()) {
        std::filesystem::copy_file(log, reading / "aside.db-wal");
    }
    aside = titles_in(reading / "aside.db");

    for (const auto& answer : answers) {
        SCOPED_TRACE(answer.title + ": " + answer.reply);
        EXPECT_TRUE(answer.ok) << "refused";
        if (!answer.ok) continue;
        if (answer.after_restore) {
            EXPECT_EQ(library.count(answer.title), 1u) << "acknowledged, not in the library";
        } else {
            EXPECT_EQ(library.count(answer.title) + aside.count(answer.title), 1u)
                << "acknowledged, in neither the library nor the files kept aside";
        }
    }
    // The restore wrote the snapshot into the file qv-call has open, under the lock qv-call takes
    // for each create: qv-call went on with the restored library and ended without an error.
    EXPECT_EQ(status, 0) << writer.errors();
}

}  // namespace
}  // namespace qv::tools::testing
