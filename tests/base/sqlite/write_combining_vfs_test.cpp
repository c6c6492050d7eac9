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
#include "temp_folder.h"

namespace qv::sqlite {
namespace {

Connection opened(const std::filesystem::path& path, const char* vfs = nullptr) {
    auto connection = open(path, kOpenFlags, vfs);
    if (!connection) throw std::runtime_error(connection.error().message);
    return std::move(*connection);
}

void run(const Connection& connection, const char* sql) {
    auto done = execute(connection.get(), sql);
    ASSERT_TRUE(done) << sql << ": " << done.error().message;
}

std::int64_t count_rows(const Connection& connection) {
    auto statement = prepare(connection.get(), "SELECT COUNT(*) FROM t");
    if (!statement || sqlite3_step(statement->get()) != SQLITE_ROW) return -1;
    return sqlite3_column_int64(statement->get(), 0);
}

std::string bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

constexpr const char* kFiveMegabytes =
    "CREATE TABLE t(x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
    "WHERE i < 5000) INSERT INTO t SELECT randomblob(1000) FROM n;";

TEST(WriteCombiningVfs, AnOnlineCopyThroughItIsTheSameFileAsOneThroughTheDefaultLayer) {
    ASSERT_NE(write_combining_vfs(), nullptr);
    testing::TempFolder dir;
    auto source = opened(dir / "source.db");
    run(source, "PRAGMA journal_mode=WAL");
    run(source, kFiveMegabytes);
    for (const char* vfs : {static_cast<const char*>(nullptr), write_combining_vfs()}) {
        auto target = opened(dir / (vfs ? "combined.db" : "plain.db"), vfs);
        run(target, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
        auto copied = copy_database(source.get(), target.get());
        ASSERT_TRUE(copied) << copied.error().message;
    }
    const std::string plain = bytes_of(dir / "plain.db");
    EXPECT_GT(plain.size(), 5'000'000u);
    EXPECT_TRUE(plain == bytes_of(dir / "combined.db"));
}

TEST(WriteCombiningVfs, EveryCommitIsInTheFileForOtherConnections) {
    testing::TempFolder dir;
    auto writer = opened(dir / "t.db", write_combining_vfs());
    auto reader = opened(dir / "t.db");
    run(writer, "CREATE TABLE t(x)");
    for (int round = 1; round <= 3; ++round) {
        run(writer,
            "BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
            "INSERT INTO t SELECT randomblob(3000) FROM n; COMMIT;");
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
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, SIG_DFL);
    }

  private:
    rlimit saved_{};
};

TEST(WriteCombiningVfs, AWriteThatFailsInTheBufferFailsTheCommitThatHeldIt) {
    testing::TempFolder dir;
    auto source = opened(dir / "source.db");
    run(source, kFiveMegabytes);
    auto target = opened(dir / "copy.db", write_combining_vfs());
    run(target, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF");
    std::expected<void, Error> copied;
    {
        FileSizeLimit limit(2'000'000);
        copied = copy_database(source.get(), target.get());
    }
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error().code(), SQLITE_IOERR) << copied.error().message;
}

}  // namespace
}  // namespace qv::sqlite
