#pragma once
#include <filesystem>
#include <string>

#include "backup/backup_error.h"

namespace qv::backup {

// The SHA-256 of the file's bytes as 64 lower-case hexadecimal digits. Reads through one 64 KiB
// buffer whatever the size; blocks until done. Fails with "open {path} for hashing" over the
// system error, or with a read's system error.
BackupResult<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace qv::backup
