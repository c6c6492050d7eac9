#include "backup/verify.h"

#include <string_view>

#include "backup/connection.h"

namespace qv::backup {
namespace {

// Result codes that mean the file itself is unfit; busy, locked, I/O and permission failures
// say nothing about its content.
bool means_damage(int result_code) {
    const int primary = result_code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

// The check's failure with the engine's code, for the hindrance test.
struct Checked {
    std::expected<void, VerifyFailure> result;
    int code = 0;
};

Checked engine_failure(const Connection& conn, int result_code) {
    return {std::unexpected(VerifyFailure{.error = BackupError::own(error_message(conn)),
                                          .damaged = means_damage(result_code)}),
            sqlite::error_of(conn.get(), sqlite3_extended_errcode(conn.get())).extended_code};
}

// Equal to "ok" after full Unicode lower-casing: only 'O'/'o' lower-cases to 'o', and 'K', 'k'
// and KELVIN SIGN (U+212A) to 'k'.
bool lowercases_to_ok(std::string_view row) {
    if (row.empty() || (row[0] != 'o' && row[0] != 'O')) return false;
    const std::string_view rest = row.substr(1);
    return rest == "k" || rest == "K" || rest == "\xE2\x84\xAA";
}

Checked check_on(const Connection& conn, Reading reading) {
    if (reading == Reading::mapped) {
        // A setting the engine may decline; the check then reads as usual.
        (void)sqlite::execute(conn.get(), kMapWholeFile);
    }

    {
        auto prepared = sqlite::prepare(conn.get(), "PRAGMA quick_check");
        if (!prepared) return engine_failure(conn, prepared.error().extended_code);
        Statement stmt = std::move(*prepared);
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 0));
            if (text == nullptr) {
                return {std::unexpected(VerifyFailure{
                    .error =
                        BackupError::own("invalid column type Null at index 0 of the check")})};
            }
            const std::string_view row(
                text, static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), 0)));
            if (!lowercases_to_ok(row)) {
                return {std::unexpected(VerifyFailure{
                    .error = BackupError::own("integrity check failed: " + std::string(row)),
                    .damaged = true})};
            }
        }
        if (rc != SQLITE_DONE) return engine_failure(conn, rc);
    }

    auto prepared = sqlite::prepare(
        conn.get(), "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name='prompts'");
    if (!prepared) return engine_failure(conn, prepared.error().extended_code);
    Statement stmt = std::move(*prepared);
    const int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) return engine_failure(conn, rc);
    if (sqlite3_column_int64(stmt.get(), 0) > 0) return {};
    return {std::unexpected(
        VerifyFailure{.error = BackupError::own("prompts table missing"), .damaged = true})};
}

}  // namespace

std::expected<void, VerifyFailure> check_database(const std::filesystem::path& path,
                                                  Reading reading) {
    // Opening reads nothing yet: a file that cannot be read fails at the check's first statement.
    Checked checked;
    {
        auto conn = open_connection(path);
        if (!conn) return std::unexpected(VerifyFailure{.error = std::move(conn.error())});
        checked = check_on(*conn, reading);
    }
    if (checked.result ||
        sqlite::hindrance_of(checked.code, path.parent_path()) == sqlite::Hindrance::none) {
        return checked.result;
    }
    // Reading a database in WAL mode takes room for the log's index beside it, which a full disk
    // or a read-only folder does not give; the file itself can still be read and checked.
    auto reader = sqlite::open_for_reading(path);
    if (!reader) return checked.result;
    return check_on(*reader, reading).result;
}

BackupResult<void> verify_database(const std::filesystem::path& path, Reading reading) {
    auto checked = check_database(path, reading);
    if (!checked) return std::unexpected(std::move(checked.error().error));
    return {};
}

}  // namespace qv::backup
