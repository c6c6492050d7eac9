/*
 * Puts an update in place of the installed program by way of a hidden temporary file beside it, so
 * the swap is one rename within a folder. create_beside makes the file, write appends bytes in
 * order, and install_over sets permissions, flushes and renames. Until that rename succeeds the
 * object owns the file, and destroying it deletes the file.
 */
#include "shell/updater/package_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace qv::shell::updater {

std::expected<PackageFile, std::string> PackageFile::create_beside(
    const std::filesystem::path& executable) {
    std::filesystem::path folder = executable.parent_path();
    std::string pattern =
        (folder / ("." + executable.filename().string() + ".update-XXXXXX")).string();
    // mkostemp overwrites the six X's in place, so it needs a writable, null-terminated copy; name
    // then holds the real path.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(
            fmt::format("Cannot write the update into the program's folder {}: {}.",
                        folder.string(), std::strerror(errno)));
    }
    return PackageFile(std::filesystem::path(name.data()), fd);
}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), installed_(other.installed_) {
    other.fd_ = -1;
    other.installed_ = true;  // the moved-from object owns no file
}

PackageFile::~PackageFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!installed_) ::unlink(path_.c_str());
}

bool PackageFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // A short write is no error: the loop goes on with the remaining bytes.
        ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::expected<void, std::string> PackageFile::install_over(
    const std::filesystem::path& executable) {
    // Reads errno, so it must run straight after the failing call.
    const auto failed = [&](std::string_view step) {
        return std::unexpected(fmt::format("Cannot install the update as {}: {} failed: {}.",
                                           executable.string(), step, std::strerror(errno)));
    };
    // The mask below drops the set-user-ID and set-group-ID bits: 04755 becomes 0755, and 0644
    // becomes 0744 through the added owner bits.
    struct stat installed {};
    if (::stat(executable.c_str(), &installed) != 0)
        return failed("reading the program's permissions");
    // The installed program's permissions, and always runnable by its owner.
    if (::fchmod(fd_, (installed.st_mode & 07777 & ~06000) | S_IRUSR | S_IXUSR) != 0)
        return failed("setting the permissions");
    // Must precede the rename, or a crash could leave the program's name on contents that never
    // reached the disk.
    if (::fsync(fd_) != 0) return failed("writing the package to disk");
    if (::rename(path_.c_str(), executable.c_str()) != 0) return failed("replacing the program");
    // path_ names nothing any more, so the destructor must not unlink it.
    installed_ = true;
    // The rename itself reaches the disk with the folder.
    int folder = ::open(executable.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

}  // namespace qv::shell::updater
