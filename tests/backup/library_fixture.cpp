/*
 * Builds SQLite databases on disk for the backup tests, reads them back, damages their bytes and
 * hashes them. The databases are made through the engine itself by a short-lived Db, whose
 * destructor closes the connection before the caller touches the file. Db reports SQL failures by
 * throwing, while rows_of returns the failure as a row, so that comparing two libraries shows it
 * as a difference.
 */
#include "library_fixture.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace qv::backup::testing {

Db::Db(const std::filesystem::path& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
        throw std::runtime_error(std::string("open: ") + sqlite3_errmsg(db_));
    }
}

Db::~Db() { sqlite3_close_v2(db_); }

// Takes several statements separated by semicolons. The engine allocates the error text, so it is
// copied and freed before the throw.
void Db::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(sql + ": " + text);
    }
}

std::int64_t Db::scalar(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db_));
    }
    // The value is read before the finalize, which ends the row's life, and the throw waits until
    // after it so that no statement is left open. An SQL NULL comes back as 0, while a query
    // without rows throws.
    const int rc = sqlite3_step(stmt);
    const std::int64_t value = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW) throw std::runtime_error(sql + ": no row");
    return value;
}

void make_library(const std::filesystem::path& path, LibraryShape shape) {
    Db db(path);
    // Set before BEGIN, because the engine cannot switch into WAL inside a transaction.
    if (shape.wal) db.exec("PRAGMA journal_mode=WAL");
    db.exec(
        "CREATE TABLE prompts (id TEXT PRIMARY KEY, title TEXT NOT NULL, content TEXT NOT NULL)");
    db.exec("CREATE INDEX idx_prompts_title ON prompts(title)");
    // One transaction for all rows; otherwise each INSERT would commit, and sync, by itself.
    db.exec("BEGIN");
    for (int i = 0; i < shape.rows; ++i) {
        db.exec("INSERT INTO prompts VALUES ('id-" + std::to_string(i) + "', 'title " +
                std::to_string(i) + "', '" + std::string(shape.content_bytes, 'a' + i % 26) + "')");
    }
    db.exec("COMMIT");
    db.exec("PRAGMA user_version=" + std::to_string(shape.user_version));
}

std::int64_t count_prompts(const std::filesystem::path& path) {
    Db db(path);
    return db.scalar("SELECT COUNT(*) FROM prompts");
}

std::vector<std::string> rows_of(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    // Without SQLITE_OPEN_CREATE a missing file is an error here, not a new empty database. The
    // handle needs closing even after a failed open.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {"cannot open " + path.string()};
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT id || '|' || title || '|' || length(content) FROM prompts "
                           "ORDER BY id",
                           -1, &stmt, nullptr) != SQLITE_OK) {
        rows.push_back(std::string("cannot read: ") + sqlite3_errmsg(db));
    } else {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
    }
    // Finalized before the close, which refuses while a statement is open; after a failed prepare
    // stmt is null and this does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void overwrite(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t count) {
    // Opening for both in and out keeps the other bytes and needs an existing file. The pattern
    // runs 0x5a, 0x5b, 0x58 and repeats after 256 bytes.
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    for (std::uint64_t i = 0; i < count; ++i) f.put(static_cast<char>(0x5a ^ (i & 0xff)));
}

std::string reference_sha256(std::string_view bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    // Appended to the text, since the / operator would insert a separator: "prompts.db" gives
    // "prompts.db-shm".
    return std::filesystem::path(path.native() + std::string(suffix));
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qv::backup::testing
