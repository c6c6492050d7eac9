// The copy's SHA-256 taken from its writes: the engine's own copy through the file layer gives
// the file's digest, and every write the foreseen order does not explain gives none.
#include "backup/copy_digest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/sqlite/online_copy.h"
#include "base/sqlite/write_combining_vfs.h"
#include "library_fixture.h"
#include "open_file.h"

namespace qv::backup {
namespace {

using qv::testing::OpenFile;
using testing::Db;
using testing::TempFolder;

// Whether the layer writes the copy itself or through the descriptor (whole 2 MiB stretches on a
// thread of their own), the digest is the file's.
TEST(CopyDigestTest, TheEnginesCopyGivesTheDigestOfTheCopiedFile) {
    for (bool wal : {true, false}) {
        for (bool written_through : {false, true}) {
            TempFolder dir;
            const auto source = dir / "prompts.db";
            const auto dest = dir / "copy.sqlite";
            testing::make_library(source, {.rows = 300, .content_bytes = 900, .wal = wal});
            Db app(source);
            app.exec("PRAGMA wal_autocheckpoint=0");
            // Past a few 2 MiB stretches, and changed again in the log.
            app.exec(
                "CREATE TABLE later (x); INSERT INTO later SELECT randomblob(9000) FROM prompts; "
                "INSERT INTO prompts SELECT id || 'b', title, content FROM prompts");
            app.exec("PRAGMA wal_checkpoint(PASSIVE)");
            OpenFile copy(dest);
            auto digest = CopyDigest::foresee(app.get(), copy.fd());
            ASSERT_TRUE(digest);
            sqlite3* target = nullptr;
            ASSERT_EQ(
                sqlite3_open_v2(dest.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                sqlite::write_combining_vfs()),
                SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(target, "PRAGMA journal_mode=OFF; PRAGMA cache_size=16", nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
            if (written_through) {
                ASSERT_TRUE(sqlite::write_through(target, copy.fd()));
            }
            ASSERT_TRUE(sqlite::watch_writes(target, digest.get()));
            ASSERT_TRUE(sqlite::copy_database(app.get(), target));
            sqlite3_close(target);
            const std::string bytes = testing::read_bytes(dest);
            EXPECT_GT(bytes.size(), 3u << 20);
            EXPECT_EQ(digest->finish(bytes.size()), testing::reference_sha256(bytes))
                << wal << written_through;
        }
    }
}

TEST(CopyDigestTest, WritesOutOfTheForeseenOrderGiveNoDigest) {
    TempFolder dir;
    const auto source = dir / "prompts.db";
    testing::make_library(source, {.rows = 50, .wal = false});
    const std::string first = testing::read_bytes(source).substr(0, 4096);
    const std::string page(4096, 'p');
    struct Case {
        const char* what;
        std::function<void(CopyDigest&)> writes;
        std::uintmax_t size;
    };
    const std::vector<Case> cases = {
        {"a first page that is not the foreseen one",
         [&](CopyDigest& d) {
             d.written(page.data(), 4096, 4096);
             d.written(first.data(), 4096, 0);  // the source's, counters not yet set
         },
         8192},
        {"a page written twice",
         [&](CopyDigest& d) {
             d.written(page.data(), 4096, 4096);
             d.written(page.data(), 4096, 4096);
         },
         8192},
        {"a gap", [&](CopyDigest& d) { d.written(page.data(), 4096, 8192); }, 12288},
        {"a truncation below what was hashed",
         [&](CopyDigest& d) {
             d.written(page.data(), 4096, 4096);
             d.truncating(4096);
         },
         8192},
        {"no first page", [&](CopyDigest& d) { d.written(page.data(), 4096, 4096); }, 8192},
        {"a file longer than what was seen",
         [&](CopyDigest& d) { d.written(page.data(), 4096, 4096); }, 12288},
    };
    Db reader(source);
    // The hashing reads what was reported written back from the file.
    testing::write_bytes(dir / "copy.sqlite", std::string(16384, 'p'));
    OpenFile copy(dir / "copy.sqlite");
    for (const auto& c : cases) {
        auto digest = CopyDigest::foresee(reader.get(), copy.fd());
        ASSERT_TRUE(digest);
        c.writes(*digest);
        EXPECT_EQ(digest->finish(c.size), std::nullopt) << c.what;
    }
}

}  // namespace
}  // namespace qv::backup
