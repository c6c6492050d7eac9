/*
 * Brings an old database over to the data folder at start-up. The check decides from the file
 * system alone, then the copy opens both files through SQLite and cleans up after itself on
 * failure. The check must come first, because that cleanup deletes whatever is at the target path.
 */
#include "app/startup/old_database.h"

#include <system_error>

#include "base/debug_text.h"
#include "base/log.h"
#include "base/sqlite/connection.h"
#include "base/sqlite/online_copy.h"

namespace qv::startup {
bool should_copy_old_database(const std::filesystem::path& old_path,
                              const std::filesystem::path& db_path) {
    std::error_code error;
    // "Exists" means its metadata can be read; a broken link or an unreadable folder does not.
    auto status = std::filesystem::symlink_status(db_path, error);
    if (!error && status.type() != std::filesystem::file_type::not_found) return false;
    if (!std::filesystem::is_regular_file(old_path, error)) return false;
    // The comparison is on text only: a/./prompts.db equals a/prompts.db, but links are not
    // resolved.
    return old_path.lexically_normal() != db_path.lexically_normal();
}

std::expected<void, std::string> copy_old_database(const std::filesystem::path& old_path,
                                                   const std::filesystem::path& db_path) {
    // Read-write so SQLite can read the write-ahead log; read-only when the folder refuses that.
    auto source = sqlite::open(old_path, sqlite::kOpenReadWrite);
    if (!source) source = sqlite::open(old_path, sqlite::kOpenReadOnly);
    // Returning here leaves the target path untouched, as it has not been opened yet.
    if (!source) return std::unexpected(std::move(source.error().message));

    std::expected<void, sqlite::Error> copied;
    {
        // The inner block closes the target connection before the cleanup below removes its files.
        auto target = sqlite::open(db_path, sqlite::kOpenReadWrite | sqlite::kOpenCreate);
        copied = target ? sqlite::copy_database(source->get(), target->get())
                        : std::unexpected(std::move(target.error()));
    }
    if (copied) return {};
    std::error_code ignored;
    // The empty suffix is the database itself, the others are SQLite's side files; a leftover log
    // could otherwise be taken for part of a later database of that name.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::filesystem::remove(db_path.string() + suffix, ignored);
    }
    return std::unexpected(std::move(copied.error().message));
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
