/*
 * Runs the same SQLite work through the write-combining layer and through the default one, and
 * compares what ends up in the database files. A test works in its own temporary folder, chooses
 * the layer by the VFS name it passes to `opened`, and judges by file bytes, row counts, SQLite's
 * own checks or the error returned. Failing writes come from a lowered file size limit that holds
 * only inside a small block. A descriptor for `write_through` must be handed over before the copy
 * that is to use it starts.
 */
#include "base/sqlite/write_combining_vfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "base/sqlite/connection.h"
#include "base/sqlite/online_copy.h"
#include "base/sqlite/statement.h"
#include "open_file.h"
#include "temp_folder.h"

namespace qv::sqlite {
namespace {

// Throws on failure, because gtest's ASSERT macros work only in functions that return void and
// this one has a connection to give back.
Connection opened(const std::filesystem::path& path, const char* vfs = nullptr) {
    auto connection = open(path, kOpenFlags, vfs);
    if (!connection) throw std::runtime_error(connection.error().message);
    return std::move(*connection);
}

// A failed ASSERT returns from this function only; the test that called it goes on with its next
// line.
void run(const Connection& connection, const char* sql) {
    auto done = execute(connection.get(), sql);
    ASSERT_TRUE(done) << sql << ": " << done.error().message;
}

// Gives -1 when the query fails, a count no table can have, so a comparison with the expected
// number fails too.
std::int64_t count_rows(const Connection& connection) {
    auto statement = prepare(connection.get(), "SELECT COUNT(*) FROM t");
    if (!statement || sqlite3_step(statement->get()) != SQLITE_ROW) return -1;
    return sqlite3_column_int64(statement->get(), 0);
}

// A file that cannot be opened reads as an empty string, so two missing files would compare as
// equal.
std::string bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// 5000 rows of 1000 random bytes each, so the file is larger than 5,000,000 bytes. The content
// differs at every run of the SQL; files are comparable only when they are copies of one source.
constexpr const char* kFiveMegabytes =
    "CREATE TABLE t(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
    "WHERE i < 5000) INSERT INTO t SELECT randomblob(1000) FROM n;";

TEST(WriteCombiningVfs, AnOnlineCopyThroughItIsTheSameFileAsOneThroughTheDefaultLayer) {
    ASSERT_NE(write_combining_vfs(), nullptr);
    testing::TempFolder dir;
    {
        // This connection lives only in this block, so the source is complete and no longer in use
        // by its writer when the copies begin.
        auto source = opened(dir / "source.db");
        run(source, "PRAGMA journal_mode=WAL");
        run(source, kFiveMegabytes);
    }
    struct Way {
        const char* name;
        bool through_layer;  // the source and the target
        bool written_through;
    };
    const Way ways[] = {{"plain.db", false, false},
                        {"combined.db", true, false},
                        {"written-through.db", true, true}};
    for (const Way& way : ways) {
        const char* vfs = way.through_layer ? write_combining_vfs() : nullptr;
        auto source = opened(dir / "source.db", vfs);
        auto target = opened(dir / way.name, vfs);
        testing::OpenFile fd(dir / way.name);
        if (way.written_through) {
            ASSERT_TRUE(write_through(target.get(), fd.fd()));
        }
        // A cache of 16 pages is far too small for the copy, so SQLite has to write pages out all
        // along the way instead of in one go at the end.
        run(target, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA cache_size=16");
        auto copied = copy_database(source.get(), target.get());
        ASSERT_TRUE(copied) << copied.error().message;
    }
    const std::string plain = bytes_of(dir / "plain.db");
    // Rules out that the comparisons below pass on files that are empty or were never written.
    EXPECT_GT(plain.size(), 5'000'000u);
    EXPECT_TRUE(plain == bytes_of(dir / "combined.db"));
    EXPECT_TRUE(plain == bytes_of(dir / "written-through.db"));
}

// What the layer reads ahead of the source must not outlive the step that read it: between steps
// another connection changes the file itself, and the copy must still end as the source ends.
// A change of rows restarts the copy; a later checkpoint of those rows' pages, which the copy read
// from the log, changes them in the file without a restart, and the copy then reads them there.
TEST(WriteCombiningVfs, ACopyOfASourceChangedBetweenStepsIsTheSourceAsItEnds) {
    for (bool wal : {true, false}) {
        testing::TempFolder dir;
        auto app = opened(dir / "source.db");
        run(app, wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
        run(app, kFiveMegabytes);
        // TRUNCATE brings all rows into the database file and empties the log. With automatic
        // checkpoints off, later changes then stay in the log until the explicit checkpoint at
        // step 30.
        if (wal) run(app, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA wal_autocheckpoint=0");
        {
            auto source = opened(dir / "source.db", write_combining_vfs());
            auto target = opened(dir / "copy.db", write_combining_vfs());
            run(target, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
            sqlite3_backup* backup =
                sqlite3_backup_init(target.get(), "main", source.get(), "main");
            ASSERT_NE(backup, nullptr);
            int rc;
            // Steps of fewer pages than the layer reads ahead.
            for (int step = 0; (rc = sqlite3_backup_step(backup, 10)) == SQLITE_OK; ++step) {
                // With pages of 4096 bytes the source has more than 1200 of them, over 120 steps
                // of 10, so steps 5, 20 and 30 fall inside the copy. The UPDATE changes rows 1,
                // 10, 19 and so on up to 4996, spread over the whole file: some on pages already
                // copied, some on pages still to come.
                if (step == 5 || step == 20) {
                    run(app, "UPDATE t SET x = randomblob(1000) WHERE rowid % 9 = 1");
                }
                if (wal && step == 30) run(app, "PRAGMA wal_checkpoint(PASSIVE)");
            }
            // Finished before `rc` is asserted, since a failing ASSERT returns at once and would
            // leave the backup open on both connections.
            sqlite3_backup_finish(backup);
            ASSERT_EQ(rc, SQLITE_DONE) << wal;
        }
        // The reference is a copy made by the connection that wrote the changes, after the last of
        // them and without the layer.
        auto target = opened(dir / "plain.db");
        ASSERT_TRUE(copy_database(app.get(), target.get()));
        EXPECT_TRUE(bytes_of(dir / "plain.db") == bytes_of(dir / "copy.db")) << wal;
    }
}

// The reader uses the default layer and sees only what has reached the file. A page still held in
// the writer's buffer after COMMIT would show as missing rows or as damage in quick_check.
TEST(WriteCombiningVfs, EveryCommitIsInTheFileForOtherConnections) {
    testing::TempFolder dir;
    auto writer = opened(dir / "t.db", write_combining_vfs());
    auto reader = opened(dir / "t.db");
    run(writer, "CREATE TABLE t(x)");
    for (int round = 1; round <= 3; ++round) {
        run(writer,
            "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
            "INSERT INTO t SELECT randomblob(3000) FROM n; COMMIT;");
        // 300, 600, then 900 rows: the reader stays open throughout, so it must also notice that
        // the file has changed since its last look.
        EXPECT_EQ(count_rows(reader), 300 * round);
        auto check = prepare(reader.get(), "PRAGMA quick_check");
        ASSERT_TRUE(check);
        ASSERT_EQ(sqlite3_step(check->get()), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check->get(), 0)), "ok");
    }
}

// The file size limit makes every write past it fail, as a full disk would.
class FileSizeLimit {
  public:
    // SIGXFSZ is ignored because its default action ends the process; ignored, the write returns
    // an error instead. Only the soft limit is lowered, since an ordinary process may raise that
    // again up to the hard one. Limit and signal action hold for the whole process, so keep the
    // object's scope short.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is lifted first: with the default action back in force, a write past the old limit
    // would kill the test program.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_DFL);
    }

  private:
    rlimit saved_{};
};

TEST(WriteCombiningVfs, AWriteThatFailsInTheBufferFailsTheCommitThatHeldIt) {
    for (bool written_through : {false, true}) {
        testing::TempFolder dir;
        auto source = opened(dir / "source.db");
        run(source, kFiveMegabytes);
        auto target = opened(dir / "copy.db", write_combining_vfs());
        testing::OpenFile fd(dir / "copy.db");
        if (written_through) {
            ASSERT_TRUE(write_through(target.get(), fd.fd()));
        }
        run(target, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
        std::expected<void, Error> copied;
        {
            // The source holds over 5,000,000 bytes, so the copy gets well under way before its
            // writes start to fail. The block ends before the checks, which then run without the
            // limit.
            FileSizeLimit limit(2'000'000);
            copied = copy_database(source.get(), target.get());
        }
        ASSERT_FALSE(copied) << written_through;
        EXPECT_EQ(copied.error().code(), SQLITE_IOERR) << copied.error().message;
    }
}

// A checkpoint that cannot write the library's pages into its file must fail: taken as done, it
// would let every reader read those pages from a file that does not hold them, and the next writer
// would start the log over them.
TEST(WriteCombiningVfs, ACheckpointWhoseWritesFailFailsAndTheLogStaysTheLibrary) {
    for (bool reader_behind : {false, true}) {
        testing::TempFolder dir;
        auto app = opened(dir / "library.db");
        run(app, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; CREATE TABLE t(x)");
        const char* kAdd =
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
            "INSERT INTO t SELECT randomblob(1000) FROM n;";
        run(app, kAdd);
        // A reader that began before the second half keeps the checkpoint from the whole log.
        auto behind = opened(dir / "library.db");
        // BEGIN alone takes no snapshot; the SELECT does, and fixes this reader at the first 500
        // of the 1000 rows.
        if (reader_behind) run(behind, "BEGIN; SELECT COUNT(*) FROM t;");
        run(app, kAdd);

        auto copier = opened(dir / "library.db", write_combining_vfs());
        int rc;
        {
            // The rows are still in the log, at least 500,000 bytes that the checkpoint may move
            // even with the reader behind. Room for 16384 more bytes lets it begin and then fail
            // part of the way.
            FileSizeLimit limit(std::filesystem::file_size(dir / "library.db") + 16384);
            rc = sqlite3_exec(copier.get(), "PRAGMA wal_checkpoint(PASSIVE)", nullptr, nullptr,
                              nullptr);
        }
        // The low byte is the primary code: SQLITE_IOERR_WRITE is 778, and 778 & 0xff is 10,
        // SQLITE_IOERR.
        EXPECT_EQ(rc & 0xff, SQLITE_IOERR) << "reader behind: " << reader_behind;
        if (reader_behind) run(behind, "COMMIT");

        auto later = opened(dir / "library.db");
        // Both batches of 500 must be found by a fresh connection on the default layer, although
        // the file received only part of the pages.
        EXPECT_EQ(count_rows(later), 1000) << "reader behind: " << reader_behind;
        auto check = prepare(later.get(), "PRAGMA integrity_check");
        ASSERT_TRUE(check);
        ASSERT_EQ(sqlite3_step(check->get()), SQLITE_ROW);
        EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check->get(), 0)), "ok")
            << "reader behind: " << reader_behind;
    }
}

// The refusals come first, so the last call also shows that a refused descriptor does not keep the
// connection from taking the right one.
TEST(WriteCombiningVfs, OnlyADescriptorOfTheSameFileIsWrittenThrough) {
    testing::TempFolder dir;
    auto target = opened(dir / "copy.db", write_combining_vfs());
    auto plain = opened(dir / "plain.db");
    testing::OpenFile other(dir / "other.db");
    testing::OpenFile same(dir / "copy.db");
    EXPECT_FALSE(write_through(target.get(), other.fd()));
    EXPECT_FALSE(write_through(plain.get(), same.fd()));
    EXPECT_TRUE(write_through(target.get(), same.fd()));
}

}  // namespace
}  // namespace qv::sqlite
