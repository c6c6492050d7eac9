#pragma once
// Real SQLite files in a temporary folder, and ways to damage them for real.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "temp_folder.h"

namespace qv::backup::testing {

using qv::testing::TempFolder;

// An open connection for the test's own use (setting up, holding locks, reading back).
class Db {
  public:
    explicit Db(const std::filesystem::path& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    void exec(const std::string& sql);
    std::int64_t scalar(const std::string& sql);
    sqlite3* get() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

struct LibraryShape {
    int rows = 20;
    int content_bytes = 200;
    std::int64_t user_version = 2;
    bool wal = true;
};

// A database with a `prompts` table holding `rows` prompts, closed again when this returns.
void make_library(const std::filesystem::path& path, LibraryShape shape = {});
std::int64_t count_prompts(const std::filesystem::path& path);
// The prompts of the library at `path` as "id|title|length of content", ordered by id: what two
// libraries are compared by. Read through a connection of its own, which leaves no log or index
// behind once it closes (the engine folds them in as the last connection).
std::vector<std::string> rows_of(const std::filesystem::path& path);

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::string_view bytes);
// Overwrites `count` bytes at `offset` with a fixed non-zero pattern.
void overwrite(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t count);

// SHA-256 through libsodium's one-shot call, as lower-case hex: a second computation to hold the
// streaming one against.
std::string reference_sha256(std::string_view bytes);

// The path's text with a suffix: with_suffix(db, "-shm"); with_wal(db) is db + "-wal".
std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix);
inline std::filesystem::path with_wal(const std::filesystem::path& path) {
    return with_suffix(path, "-wal");
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

}  // namespace qv::backup::testing
