#include "app/db/open_database.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <chrono>
#include <string>

#include "app/db/migration.h"
#include "app/db/schema.h"
#include "base/debug_text.h"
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
                // Without its safety copy the migration does not run: the library stays as it
                // was, and the start says why.
                if (auto written = write_pre_migration_snapshot(db, copy); !written) {
                    return std::unexpected(DbError::sqlite(
                        written.error().extended_code(),
                        fmt::format("could not snapshot the database before migrating, so it "
                                    "was not migrated: {}",
                                    written.error().text())));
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

std::expected<Database, DbError> open_for_writing(const std::filesystem::path& path) {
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

// The library opened for reading only, refusing every change with `why`. Only a library of the
// current schema can be used so: an older one needs changes written first.
std::expected<Database, DbError> open_for_reading(const std::filesystem::path& path, DbError why) {
    auto db = Database::open_for_reading(path);
    if (!db) return db;
    const auto needs_changes = [&] {
        return std::unexpected(DbError::sqlite(
            why.extended_code(),
            fmt::format("the library needs changes before it can be used, and they cannot be "
                        "written: {}",
                        why.text())));
    };
    if (auto done = db->set_busy_timeout(kBusyTimeout); !done) {
        return std::unexpected(std::move(done.error()));
    }
    // On a connection that reads only, the settings change nothing in the file and the schema
    // batch passes where nothing is missing.
    if (auto done = db->execute_batch(PRAGMA_BATCH); !done) {
        return std::unexpected(std::move(done.error()));
    }
    if (auto done = db->execute_batch(SCHEMA_BATCH); !done) {
        if (done.error().code() == SQLITE_READONLY) return needs_changes();
        return std::unexpected(std::move(done.error()));
    }
    auto version =
        db->query_row("PRAGMA user_version", [](const Row& row) { return row.integer_at(0); });
    if (!version) return std::unexpected(std::move(version.error()));
    auto has_seq = has_column(*db, "prompts", "version_seq");
    if (!has_seq) return std::unexpected(std::move(has_seq.error()));
    if (*version < SCHEMA_VERSION || !*has_seq) return needs_changes();
    db->refuse_changes(std::move(why));
    return db;
}

}  // namespace

std::expected<Database, DbError> open_database(const std::filesystem::path& path) {
    auto db = open_for_writing(path);
    if (db) return db;
    // Where the disk has no room, or the folder refuses writes, SQLite cannot even read a library
    // in WAL mode; it can still be read, and listed whole, with every change refused.
    const auto folder = path.parent_path();
    const auto hindrance = sqlite::hindrance_of(db.error().extended_code(), folder);
    if (hindrance == sqlite::Hindrance::none) return db;
    const std::string folder_text = folder.empty() ? std::string(".") : folder.string();
    DbError why =
        hindrance == sqlite::Hindrance::full_disk
            ? DbError::sqlite(SQLITE_FULL, sqlite3_errstr(SQLITE_FULL))
            : DbError::sqlite(SQLITE_READONLY,
                              fmt::format("the folder {} is read-only, so no change can be saved",
                                          folder_text));
    auto reading = open_for_reading(path, why);
    if (!reading) {
        if (hindrance == sqlite::Hindrance::read_only_folder) {
            return std::unexpected(DbError::sqlite(
                db.error().extended_code(),
                fmt::format("{} (the folder {} is read-only)", db.error().text(), folder_text)));
        }
        return db;
    }
    log::error("{} is open for reading only: {}", debug_quote(path.string()), why.text());
    return reading;
}

}  // namespace qv::db
