/*
 * Wraps the system's file calls for the backup code. Some steps return a plain error number, with
 * 0 for success; the others return a BackupResult worded by os_error. keep_aside and copy_aside
 * both give a file a second place without replacing what stands there, and remove_entry clears a
 * folder by walking it with remove_one.
 */
#include "backup/files.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>

#include "base/whole_file.h"

namespace qv::backup {
namespace {

// Carries over only the error number; the void case needs its own branch, having no value to move
// out.
template <typename T>
BackupResult<T> as_backup_result(std::expected<T, FileError> result) {
    if (!result) return std::unexpected(os_error(result.error().error_number));
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

}  // namespace

std::filesystem::path with_suffix(const std::filesystem::path& path, std::string_view suffix) {
    std::string text = path.native();
    text += suffix;
    return std::filesystem::path(std::move(text));
}

bool path_exists(const std::filesystem::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

int remove_file(const std::filesystem::path& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int remove_file_if_present(const std::filesystem::path& path) {
    const int err = remove_file(path);
    return err == ENOENT ? 0 : err;
}

int rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int keep_aside(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::link(from.c_str(), to.c_str()) == 0) return 0;
    const int err = errno;
    const bool no_links = err == EPERM || err == EXDEV || err == EMLINK || err == EOPNOTSUPP;
    struct stat st;
    // A copy is tried only for the link errors listed above and a regular file; EEXIST from link
    // is not among them and is returned as it is.
    if (!no_links || ::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return err;
    // Without this check an existing `to` would come back as the link's error, EXDEV for example,
    // because a failed copy below returns `err`.
    if (path_exists(to)) return EEXIST;
    const auto copied = copy_file_synced(from, to);
    return copied ? 0 : err;
}

int copy_aside(const std::filesystem::path& from, const std::filesystem::path& to) {
    const auto copied = qv::copy_file_synced(from, to);
    if (copied) return 0;
    // After EEXIST the file at `to` was there before this call and must stay; after another
    // failure it may be a partial copy.
    if (copied.error().error_number != EEXIST) remove_file_if_present(to);
    return copied.error().error_number;
}

namespace {
int remove_one(const char* path, const struct stat*, int type, FTW*) {
    // With FTW_DEPTH a folder arrives as FTW_DP, after its contents. A non-zero return stops the
    // walk and becomes nftw's result.
    const int rc = type == FTW_DP ? ::rmdir(path) : ::unlink(path);
    return rc == 0 ? 0 : errno;
}
}  // namespace

int remove_entry(const std::filesystem::path& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(st.st_mode)) return remove_file(path);
    // Depth first, so each folder is empty when its turn comes; entries on another disk are not
    // visited, and the folder holding them then cannot be removed.
    const int rc = ::nftw(path.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    // A positive result is the errno remove_one returned; -1 is nftw's own failure, with the cause
    // in errno.
    return rc == 0 ? 0 : (rc > 0 ? rc : errno);
}

BackupResult<std::uint64_t> file_length(const std::filesystem::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(os_error(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

BackupResult<std::string> read_file(const std::filesystem::path& path) {
    return as_backup_result(qv::read_file(path));
}

BackupResult<void> copy_file_synced(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
    return as_backup_result(qv::copy_file_synced(from, to));
}

BackupResult<void> replace_file_durably(const std::filesystem::path& path,
                                        const std::filesystem::path& temporary,
                                        std::string_view bytes) {
    return as_backup_result(qv::replace_file_durably(path, temporary, bytes));
}

}  // namespace qv::backup
