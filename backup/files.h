#pragma once
// The file-system steps of the backup component. Failures carry the system's error number so the
// callers can word them as "... (os error N)". All calls block; none throws.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "backup/backup_error.h"

namespace qv::backup {

// The path's text with `suffix` appended: "prompts.db" + "-wal".
std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix);

// True when the file system answers a query for the path's attributes; any failure counts as
// "does not exist".
bool path_exists(const std::filesystem::path& path);

// 0 on success, else the error number. Never removes a folder.
int remove_file(const std::filesystem::path& path);
// Removes the file when it is there; a missing file is no failure.
int remove_file_if_present(const std::filesystem::path& path);
int rename_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes `to` a second name of the file `from` (a hard link; a copy where the file system has no
// links). Never replaces an existing `to` (fails with EEXIST). 0 or the error number.
int keep_aside(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes `to` a new file holding the bytes of `from`, flushed to the disk, for a file that stays in
// use and changes. Never replaces an existing `to` (fails with EEXIST). 0 or the error number.
int copy_aside(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes whatever stands at `path`: a file, a link (never what it leads to), or a folder with
// everything in it, where no link inside is followed and no other disk mounted inside is entered
// (removing such a folder then fails). Nothing there is no failure. 0 or the error number.
int remove_entry(const std::filesystem::path& path);

BackupResult<std::uint64_t> file_length(const std::filesystem::path& path);
// base/whole_file.h's read and durable writes, with their failures as backup errors.
BackupResult<std::string> read_file(const std::filesystem::path& path);
BackupResult<void> copy_file_synced(const std::filesystem::path& from,
                                    const std::filesystem::path& to);
BackupResult<void> replace_file_durably(const std::filesystem::path& path,
                                        const std::filesystem::path& temporary,
                                        std::string_view bytes);

}  // namespace qv::backup
