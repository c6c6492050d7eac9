#include "app/startup/old_database.h"

#include <sqlite3.h>

#include <system_error>

#include "base/debug_text.h"
#include "base/log.h"

namespace qv::startup {
namespace {

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close(db); }
};

std::string error_of(sqlite3* db, int code) {
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
}

}  // namespace

bool should_copy_old_database(const std::filesystem::path& old_path,
                              const std::filesystem::path& db_path) {
    std::error_code error;
    // "Exists" means its metadata can be read; a broken link or an unreadable folder does not.
    auto status = std::filesystem::symlink_status(db_path, error);
    if (!error && status.type() != std::filesystem::file_type::not_found) return false;
    if (!std::filesystem::is_regular_file(old_path, error)) return false;
    return old_path.lexically_normal() != db_path.lexically_normal();
}

std::expected<void, std::string> copy_old_database(const std::filesystem::path& old_path,
                                                   const std::filesystem::path& db_path) {
    Connection source;
    // Read-write so SQLite can read the write-ahead log; read-only when the folder refuses that.
    int code = sqlite3_open_v2(old_path.c_str(), &source.db, SQLITE_OPEN_READWRITE, nullptr);
    if (code != SQLITE_OK) {
        sqlite3_close(source.db);
        source.db = nullptr;
        code = sqlite3_open_v2(old_path.c_str(), &source.db, SQLITE_OPEN_READONLY, nullptr);
    }
    if (code != SQLITE_OK) return std::unexpected(error_of(source.db, code));

    std::string failure;
    {
        Connection target;
        code = sqlite3_open_v2(db_path.c_str(), &target.db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (code != SQLITE_OK) {
            failure = error_of(target.db, code);
        } else if (sqlite3_backup* backup =
                       sqlite3_backup_init(target.db, "main", source.db, "main")) {
            code = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            if (code != SQLITE_DONE) failure = sqlite3_errstr(code);
        } else {
            failure = sqlite3_errmsg(target.db);
        }
    }
    if (failure.empty()) return {};
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::remove(db_path.string() + suffix, ignored);
    }
    return std::unexpected(failure);
}

void migrate_old_database(const std::filesystem::path& old_path,
                          const std::filesystem::path& db_path) {
    if (!should_copy_old_database(old_path, db_path)) return;
    log::info("Migrating database from {} to {}", debug_quote(old_path.string()),
              debug_quote(db_path.string()));
    if (auto copied = copy_old_database(old_path, db_path); !copied) {
        log::info("Migration failed: {}", copied.error());
        return;
    }
    log::info("Database migrated successfully");
}

}  // namespace qv::startup
