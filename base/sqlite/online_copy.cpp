#include "base/sqlite/online_copy.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

namespace qv::sqlite {
namespace {

constexpr int kPagesPerStep = 256;
constexpr auto kPauseBetweenSteps = std::chrono::milliseconds(1);

}  // namespace

std::expected<void, Error> copy_database(sqlite3* source, sqlite3* target) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (backup == nullptr) {
        return std::unexpected(error_of(target, sqlite3_extended_errcode(target)));
    }
    int rc;
    while ((rc = sqlite3_backup_step(backup, kPagesPerStep)) != SQLITE_DONE) {
        if (rc != SQLITE_OK && !is_busy(rc)) break;
        std::this_thread::sleep_for(kPauseBetweenSteps);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) return std::unexpected(error_of(target, rc));
    return {};
}

}  // namespace qv::sqlite
