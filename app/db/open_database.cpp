#include "app/db/open_database.h"

#include <chrono>
#include <string>

#include "app/db/migration.h"
#include "app/db/schema.h"
#include "base/log.h"

namespace qv::db {
namespace {

constexpr auto kBusyTimeout = std::chrono::seconds(5);

std::expected<void, DbError> prepare_library(Database& db, const std::filesystem::path& path) {
    if (auto done = db.execute_batch(PRAGMA_BATCH); !done) return done;
    if (auto done = db.execute_batch(SCHEMA_BATCH); !done) return done;

    auto version =
        db.query_row("PRAGMA user_version", [](const Row& row) { return row.integer_at(0); });
    if (!version) return std::unexpected(std::move(version.error()));

    auto has_seq = has_column(db, "prompts", "version_seq");
    if (!has_seq) return std::unexpected(std::move(has_seq.error()));
    if (!*has_seq) {
        if (auto done = add_version_seq(db); !done) return done;
    }

    if (*version <= 1) {
        if (*version != 1) {
            auto has_tags = has_column(db, "prompts", "tags");
            if (!has_tags) return std::unexpected(std::move(has_tags.error()));
            if (*has_tags) {
                log::info("Migrating database to schema v1 (normalising tags and categories)...");
                std::filesystem::path copy = path;
                copy.replace_extension("pre-v1.db");
                if (auto written = write_pre_migration_snapshot(db, copy); !written) {
                    log::info("WARNING: could not snapshot the database before migrating: {}",
                              written.error());
                }
                if (auto done = migrate_to_v1(db); !done) return done;
                log::info("Migration to v1 complete");
            }
        }
        if (auto done =
                db.execute_batch("PRAGMA user_version = " + std::to_string(SCHEMA_VERSION) + ";");
            !done) {
            return done;
        }
    }
    return db.execute_batch("PRAGMA optimize;");
}

}  // namespace

std::expected<Database, DbError> open_database(const std::filesystem::path& path) {
    auto db = Database::open(path);
    if (!db) return db;
    if (auto done = db->set_busy_timeout(kBusyTimeout); !done) {
        return std::unexpected(std::move(done.error()));
    }
    if (auto done = prepare_library(*db, path); !done) {
        return std::unexpected(std::move(done.error()));
    }
    return db;
}

}  // namespace qv::db
