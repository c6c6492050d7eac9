/*
 * Creates, fills and installs the temporary package file beside the program, and clears away those
 * that dead installs left. The flock on the open descriptor is what the two sides share:
 * create_beside takes it and the PackageFile holds it until destroyed, while remove_dead_packages
 * deletes only files it can lock itself. A caller creates the file, writes the bytes, then calls
 * install_over; the destructor deletes whatever was not installed.
 */
#include "updater/package_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/file_lock.h"
#include "base/whole_file.h"

namespace qv::updater {
namespace {

// Creation and clean-up both build names from this, so they must keep sharing it. A program "app"
// gives ".app.update-".
std::string package_prefix(const std::filesystem::path& executable) {
    return "." + executable.filename().string() + ".update-";
}

// Compares inode and device, since a name can be removed or reused while the descriptor stays
// open. lstat keeps a symbolic link from passing for its target.
bool same_file(int fd, const std::filesystem::path& path) {
    struct stat opened {
    }, named{};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
           opened.st_ino == named.st_ino && opened.st_dev == named.st_dev;
}

}  // namespace

std::expected<PackageFile, std::string> PackageFile::create_beside(
    const std::filesystem::path& executable) {
    std::filesystem::path folder = executable.parent_path();
    std::string pattern = (folder / (package_prefix(executable) + "XXXXXX")).string();
    // Up to four tries, attempts 0 to 3, each from the untouched pattern because mkostemp
    // overwrites the X's in its buffer.
    for (int attempt = 0;; ++attempt) {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // O_CLOEXEC matters for the lock too: a child process that inherited the descriptor across
        // exec would keep the lock after this install is gone.
        int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            return std::unexpected(
                fmt::format("Cannot write the update into the program's folder {}: {}.",
                            folder.string(), std::strerror(errno)));
        }
        // Another install's clean-up may have taken the fresh file for a dead one just before it
        // was locked; then the name no longer leads to it.
        std::filesystem::path path(name.data());
        if (flock_retrying(fd, LOCK_EX) == 0 && same_file(fd, path)) {
            return PackageFile(std::move(path), fd);
        }
        // Saved first because close may change errno.
        const int error = errno;
        ::close(fd);
        if (attempt < 3) continue;
        return std::unexpected(
            fmt::format("Cannot write the update into the program's folder {}: {}.",
                        folder.string(), std::strerror(error ? error : ENOENT)));
    }
}

void remove_dead_packages(const std::filesystem::path& executable) {
    const std::string prefix = package_prefix(executable);
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(executable.parent_path(), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        // Six is the length of mkostemp's random part: ".app.update-" has 12 characters, so only
        // names of 18 match.
        if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) continue;
        // O_NOFOLLOW refuses symbolic links, and O_NONBLOCK keeps the open from hanging on a FIFO
        // with a matching name.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        // Only a file whose install is gone can be locked; the lock is kept while it goes.
        if (flock_retrying(fd, LOCK_EX | LOCK_NB) == 0 && same_file(fd, it->path())) {
            ::unlink(it->path().c_str());
        }
        ::close(fd);
    }
}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), installed_(other.installed_) {
    // Without these two lines the moved-from destructor would close the descriptor, dropping the
    // lock, and try to delete the file.
    other.fd_ = -1;
    other.installed_ = true;  // the moved-from object owns no file
}

PackageFile::~PackageFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!installed_) ::unlink(path_.c_str());
}

bool PackageFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // write may take only part of the bytes: if 6 of 10 go out, the next round sends the other
        // 4. An interrupted call is repeated.
        ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::expected<void, std::string> PackageFile::install_over(
    const std::filesystem::path& executable) {
    const auto failed = [&](std::string_view step) {
        // Reads errno, so it must be called right after the step that failed.
        return std::unexpected(fmt::format("Cannot install the update as {}: {} failed: {}.",
                                           executable.string(), step, std::strerror(errno)));
    };
    // Set-user-ID and set-group-ID bits are dropped, owner read and execute added: 04755 becomes
    // 0755, and 0644 becomes 0744.
    struct stat installed {};
    if (::stat(executable.c_str(), &installed) != 0)
        return failed("reading the program's permissions");
    // The installed program's permissions, and always runnable by its owner.
    if (::fchmod(fd_, (installed.st_mode & 07777 & ~06000) | S_IRUSR | S_IXUSR) != 0)
        return failed("setting the permissions");
    // Must precede the rename; otherwise a crash could leave the program's name on a file whose
    // contents had not reached the disk.
    if (::fsync(fd_) != 0) return failed("writing the package to disk");
    if (::rename(path_.c_str(), executable.c_str()) != 0) return failed("replacing the program");
    // Set only once the rename has succeeded: from here path_ no longer names the package, and the
    // destructor must not unlink it.
    installed_ = true;
    // The rename itself reaches the disk with the folder.
    sync_folder(executable.parent_path());
    return {};
}

}  // namespace qv::updater
