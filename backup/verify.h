#pragma once
// Whether a SQLite file can serve as the application's database: the engine's quick integrity
// check reports nothing and the file holds a table named `prompts`. Opens its own connection and
// closes it before returning; a missing file is created empty by the opening (and then fails).
// Blocks for up to the 5000 ms busy time-out while another connection holds the file.
#include <filesystem>

#include "backup/backup_error.h"

namespace qv::backup {

// Why a file did not pass: `damaged` when the check ran and found it unfit (not a database,
// corrupt, integrity rows, no `prompts` table); otherwise it could not be checked (busy,
// permission, I/O, out of memory) and says nothing about the file.
struct VerifyFailure {
    BackupError error;
    bool damaged = false;
};

// How the check reads the file. `mapped` maps it into memory, which spares a copy of every page;
// but a read that fails there stops the process with a signal instead of giving an error, so it
// is only for a copy this process has just written, whose pages are still in memory.
enum class Reading { by_calls, mapped };

std::expected<void, VerifyFailure> check_database(const std::filesystem::path& path,
                                                  Reading reading = Reading::by_calls);

// check_database without the distinction. Errors: "integrity check failed: " and the first row
// that is not "ok" (in any case), "prompts table missing", or the engine's message.
BackupResult<void> verify_database(const std::filesystem::path& path,
                                   Reading reading = Reading::by_calls);

}  // namespace qv::backup
