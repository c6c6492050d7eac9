#pragma once
// Whole files read, and written so that they survive a crash or a power cut: every write is
// flushed to the disk before it returns, and a replaced file is written under a temporary name
// and renamed into place, so a reader finds the old content or the new, never a part. All calls
// block; none throws. Failures carry the system's error number and the step that failed.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

struct FileError {
    enum class Step { Open, Read, Write, Rename };
    Step step;
    int error_number;
};

// The whole content of the file at `path`.
std::expected<std::string, FileError> read_file(const std::filesystem::path& path);

// Writes `bytes` to `path` (created with mode 0644, or truncated) and flushes them to the disk.
std::expected<void, FileError> write_file_synced(const std::filesystem::path& path,
                                                 std::string_view bytes);

// Copies `from` to `to` (created or truncated, with the source's permission bits) and flushes the
// copy to the disk. Open is the step when either file cannot be opened.
std::expected<void, FileError> copy_file_synced(const std::filesystem::path& from,
                                                const std::filesystem::path& to);

// Replaces `path` with a file holding `bytes`: written and flushed under `temporary`, then renamed
// over `path`. On failure `temporary` is removed and `path` is as it was.
std::expected<void, FileError> replace_file_durably(const std::filesystem::path& path,
                                                    const std::filesystem::path& temporary,
                                                    std::string_view bytes);

// Flushes the entries of `folder` (new names, renames) to the disk; an empty path is the current
// folder. Failures are ignored: the entries are then as safe as the system keeps them anyway.
void sync_folder(const std::filesystem::path& folder);

}  // namespace qv
