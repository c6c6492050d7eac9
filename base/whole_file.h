#pragma once
// Whole files read, and written so that they survive a crash or a power cut: every write is
// flushed to the disk before it returns, and a replaced file is written under a temporary name
// and renamed into place, so a reader finds the old content or the new, never a part. All calls
// block; none throws. Failures carry the system's error number and the step that failed.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct FileError {
    // NotRegular: the entry is no regular file (`error_number` 0; irregular_entry tells what).
    enum class Step { Open, Read, Write, Rename, NotRegular };
    Step step;
    int error_number;
};

// What stands at `path` when it is something other than a regular file, as a user would name it:
// "a folder", "a symbolic link", "a named pipe (FIFO)", "a socket" or "a device". None for a
// regular file, or when nothing (or nothing that can be looked at) stands there. With
// `follow_links` a link is looked through, and one that leads nowhere is "a symbolic link to
// nothing"; without, every link is "a symbolic link".
std::optional<std::string> irregular_entry(const std::filesystem::path& path, bool follow_links);

// The whole content of the regular file at `path`. Never waits for a writer: anything else there
// (a folder, a named pipe, a device) fails with the step NotRegular.
std::expected<std::string, FileError> read_file(const std::filesystem::path& path);

// Writes `bytes` to `path` (created with mode 0644, or truncated) and flushes them to the disk.
std::expected<void, FileError> write_file_synced(const std::filesystem::path& path,
                                                 std::string_view bytes);

// Copies `from` to a new file `to` (with the source's permission bits) and flushes the copy to the
// disk. `to` is created exclusively and never through a link: an existing `to`, a link included,
// fails the Open step with EEXIST and is left as it was. Open is the step when either file cannot
// be opened.
std::expected<void, FileError> copy_file_synced(const std::filesystem::path& from,
                                                const std::filesystem::path& to);

// Replaces `path` with a file holding `bytes`: written and flushed under `temporary`, then renamed
// over `path`. The temporary is made afresh: whatever stands under its name (a stale file, or a
// link that would lead the write elsewhere) is removed first, and the file is created exclusively.
// On failure `temporary` is removed and `path` is as it was.
std::expected<void, FileError> replace_file_durably(const std::filesystem::path& path,
                                                    const std::filesystem::path& temporary,
                                                    std::string_view bytes);

// Creates a new empty file under `path` for a writer that then opens it by name (SQLite): whatever
// stands there (a stale file, a link, a named pipe; a folder only when empty) is removed first,
// and the file is created exclusively, following no link. Returns its descriptor, which the caller
// closes; the file's identity lets the caller check that the name still leads to it.
std::expected<int, FileError> create_afresh(const std::filesystem::path& path, mode_t mode = 0644);

// Flushes the entries of `folder` (new names, renames) to the disk; an empty path is the current
// folder. Failures are ignored: the entries are then as safe as the system keeps them anyway.
void sync_folder(const std::filesystem::path& folder);

}  // namespace qv
