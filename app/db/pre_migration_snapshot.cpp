#include "app/db/migration.h"
#include "base/debug_text.h"
#include "base/log.h"
#include "base/sqlite/online_copy.h"

namespace qv::db {

std::expected<void, DbError> write_pre_migration_snapshot(
    Database& db, const std::filesystem::path& destination) {
    auto target = Database::open(destination);
    if (!target) return std::unexpected(std::move(target.error()));

    auto copied = sqlite::copy_database(db.handle(), target->handle());
    if (!copied) return std::unexpected(DbError::from_sqlite(std::move(copied.error())));
    log::info("Pre-migration snapshot written to {}", debug_quote(destination.string()));
    return {};
}

}  // namespace qv::db
