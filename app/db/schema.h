#pragma once
// The library's schema: the connection pragmas, the tables and indexes (created at every start,
// each guarded by IF NOT EXISTS), the schema version kept in PRAGMA user_version, and the settings
// table that is created only when a hotkey is first saved.
#include <cstdint>
#include <expected>
#include <string_view>

#include "app/db/database.h"

namespace qv::db {

inline constexpr std::int64_t SCHEMA_VERSION = 2;

inline constexpr std::string_view PRAGMA_BATCH =
    "PRAGMA journal_mode=WAL;"
    "PRAGMA synchronous=NORMAL;"
    "PRAGMA temp_store=MEMORY;"
    "PRAGMA mmap_size=134217728;"
    "PRAGMA cache_size=-65536;"
    "PRAGMA wal_autocheckpoint=1000;"
    "PRAGMA journal_size_limit=67108864;"
    "PRAGMA foreign_keys=ON;";

inline constexpr std::string_view SCHEMA_BATCH =
    "CREATE TABLE IF NOT EXISTS prompts (id TEXT PRIMARY KEY, title TEXT NOT NULL, "
    "content TEXT NOT NULL, category TEXT, favorite BOOLEAN DEFAULT FALSE, "
    "usage_count INTEGER DEFAULT 0, created_at TEXT NOT NULL, updated_at TEXT NOT NULL, "
    "version_seq INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS tags (name TEXT PRIMARY KEY NOT NULL);"
    "CREATE TABLE IF NOT EXISTS categories (name TEXT PRIMARY KEY NOT NULL);"
    "CREATE TABLE IF NOT EXISTS prompt_tags (prompt_id TEXT NOT NULL REFERENCES prompts(id) "
    "ON DELETE CASCADE, tag_name TEXT NOT NULL REFERENCES tags(name) ON UPDATE CASCADE "
    "ON DELETE CASCADE, PRIMARY KEY (prompt_id, tag_name));"
    "CREATE TABLE IF NOT EXISTS prompt_versions (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "prompt_id TEXT NOT NULL REFERENCES prompts(id) ON DELETE CASCADE, "
    "version_number INTEGER NOT NULL, title TEXT NOT NULL, content TEXT NOT NULL, "
    "category TEXT, tags TEXT NOT NULL DEFAULT '[]', created_at TEXT NOT NULL, "
    "UNIQUE (prompt_id, version_number));"
    "CREATE INDEX IF NOT EXISTS idx_prompts_updated_at ON prompts(updated_at);"
    "CREATE INDEX IF NOT EXISTS idx_prompts_favorite ON prompts(favorite);"
    "CREATE INDEX IF NOT EXISTS idx_prompts_category ON prompts(category);"
    "CREATE INDEX IF NOT EXISTS idx_prompt_tags_tag ON prompt_tags(tag_name);";

inline constexpr std::string_view SETTINGS_TABLE_SQL =
    "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, "
    "updated_at TEXT NOT NULL)";

// True when the table's column list (PRAGMA table_info) holds the column name, compared exactly;
// false for a table that does not exist.
std::expected<bool, DbError> has_column(Database& db, std::string_view table,
                                        std::string_view column);

// Creates the settings table when it is missing; the hotkey writers run it right before writing.
std::expected<void, DbError> ensure_settings_table(Database& db);

}  // namespace qv::db
