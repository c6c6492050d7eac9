#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "app/db/migration.h"
#include "app/db/sqlite_error.h"
#include "base/debug_text.h"
#include "base/log.h"

namespace qv::db {
namespace {

constexpr int kPagesPerStep = 256;
constexpr auto kPauseBetweenSteps = std::chrono::milliseconds(1);

}  // namespace

std::expected<void, DbError> write_pre_migration_snapshot(
    Database& db, const std::filesystem::path& destination) {
    auto target = Database::open(destination);
    if (!target) return std::unexpected(std::move(target.error()));

    sqlite3_backup* backup = sqlite3_backup_init(target->handle(), "main", db.handle(), "main");
    if (backup == nullptr) {
        return std::unexpected(
            error_from_connection(target->handle(), sqlite3_extended_errcode(target->handle())));
    }
    std::expected<void, DbError> result;
    while (true) {
        const int rc = sqlite3_backup_step(backup, kPagesPerStep);
        if (rc == SQLITE_DONE) break;
        if (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            std::this_thread::sleep_for(kPauseBetweenSteps);
            continue;
        }
        result = std::unexpected(error_from_connection(target->handle(), rc));
        break;
    }
    if (result)
        log::info("Pre-migration snapshot written to {}", debug_quote(destination.string()));
    sqlite3_backup_finish(backup);
    return result;
}

}  // namespace qv::db
