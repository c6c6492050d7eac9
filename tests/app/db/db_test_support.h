#pragma once
// Shared pieces of the database tests: the temporary folder, a capture of the progress log and
// small query helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/db/database.h"
#include "base/log.h"
#include "temp_folder.h"

namespace qv::db::testing {

using qv::testing::TempFolder;

// Collects the progress-log lines written while it lives (one at a time).
class LogCapture {
  public:
    LogCapture() {
        lines_storage().clear();
        log::set_sink([](std::string_view line) { lines_storage().emplace_back(line); });
    }
    ~LogCapture() { log::set_sink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<std::string> lines() const { return lines_storage(); }

  private:
    static std::vector<std::string>& lines_storage() {
        static std::vector<std::string> lines;
        return lines;
    }
};

// Opens the file with a plain connection (no preparation), failing the test when it cannot.
inline Database open_plain(const std::filesystem::path& path) {
    auto db = Database::open(path);
    if (!db) throw std::runtime_error("cannot open " + path.string() + ": " + db.error().text());
    return std::move(*db);
}

inline void run(Database& db, std::string_view sql) {
    auto done = db.execute_batch(sql);
    ASSERT_TRUE(done) << sql << ": " << done.error().text();
}

inline std::int64_t integer_of(Database& db, std::string_view sql) {
    auto value = db.query_row(sql, [](const Row& row) { return row.integer_at(0); });
    if (!value) throw std::runtime_error(std::string(sql) + ": " + value.error().text());
    return *value;
}

inline std::string text_of(Database& db, std::string_view sql) {
    auto value = db.query_row(sql, [](const Row& row) { return row.text_at(0); });
    if (!value) throw std::runtime_error(std::string(sql) + ": " + value.error().text());
    return *value;
}

// Every row of a query, its columns joined with "|" (NULL as "NULL").
inline std::vector<std::string> rows_of(Database& db, std::string_view sql) {
    auto statement = db.prepare(sql);
    if (!statement) throw std::runtime_error(std::string(sql) + ": " + statement.error().text());
    auto rows = collect_rows(*statement, [](const Row& row) -> std::expected<std::string, DbError> {
        std::string joined;
        for (int i = 0; i < row.column_count(); ++i) {
            if (i > 0) joined += '|';
            auto value = row.optional_text_at(i);
            if (value) {
                joined += value->value_or("NULL");
            } else {
                auto number = row.integer_at(i);
                joined += number ? std::to_string(*number) : "?";
            }
        }
        return joined;
    });
    if (!rows) throw std::runtime_error(std::string(sql) + ": " + rows.error().text());
    return *rows;
}

}  // namespace qv::db::testing
