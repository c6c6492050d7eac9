#include "backup/temporaries.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/files.h"
#include "backup/metadata.h"
#include "base/file_lock.h"
#include "base/uuid.h"

namespace qv::backup {
namespace {

constexpr std::string_view kPartial = ".partial";
constexpr std::string_view kEngineSuffixes[] = {"-journal", "-wal", "-shm"};

// The copies this process is writing, for abandon_running_snapshots.
std::mutex running_mutex;
std::vector<std::filesystem::path> running;

void remove_copy_files(const std::filesystem::path& copy) {
    remove_file_if_present(copy);
    for (std::string_view suffix : kEngineSuffixes)
        remove_file_if_present(with_suffix(copy, suffix));
}

// The copy that a temporary name belongs to: the name itself for a copy, the copy's name for its
// engine files and for the sidecar written beside it; empty for any other name.
std::string copy_name_of(std::string name) {
    for (std::string_view suffix : kEngineSuffixes) {
        if (name.ends_with(std::string(kPartial) + std::string(suffix))) {
            name.resize(name.size() - suffix.size());
            break;
        }
    }
    if (!name.ends_with(kPartial)) return {};
    if (const auto at = name.rfind(".json."); at != std::string::npos) {
        name.replace(at, 6, ".sqlite.");
    }
    return name.find(".sqlite.") == std::string::npos ? std::string() : name;
}

// Whether some process holds the lock of the copy at `path`; a missing copy is held by nobody.
// O_NONBLOCK: a named pipe under the name would otherwise hold the open until a writer came.
bool is_held(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    const bool held = flock_retrying(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

}  // namespace

BackupResult<SnapshotTemporaries> SnapshotTemporaries::create(
    const std::filesystem::path& snapshot) {
    for (int attempt = 0;; ++attempt) {
        const std::string tag = fmt::format(".{}-{}", ::getpid(), uuid_v4().substr(0, 8));
        auto copy = with_suffix(snapshot, tag + std::string(kPartial));
        auto sidecar = with_suffix(sidecar_path(snapshot), tag + std::string(kPartial));
        const int fd = ::open(copy.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 3) continue;
            return std::unexpected(os_error(errno));
        }
        // Another writer's clean-up may have taken the fresh file for a stale one just before it
        // was locked; then the name no longer leads to it.
        struct stat held {
        }, named{};
        if (flock_retrying(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0 ||
            ::stat(copy.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
            held.st_dev != named.st_dev) {
            const int error = errno;
            ::close(fd);
            if (attempt < 3) continue;
            return std::unexpected(os_error(error == 0 ? ENOENT : error));
        }
        {
            std::lock_guard lock(running_mutex);
            running.push_back(copy);
        }
        return SnapshotTemporaries(std::move(copy), std::move(sidecar), fd);
    }
}

SnapshotTemporaries::SnapshotTemporaries(std::filesystem::path copy, std::filesystem::path sidecar,
                                         int fd)
    : copy_(std::move(copy)), sidecar_(std::move(sidecar)), fd_(fd) {}

SnapshotTemporaries::SnapshotTemporaries(SnapshotTemporaries&& other) noexcept
    : copy_(std::move(other.copy_)),
      sidecar_(std::move(other.sidecar_)),
      fd_(std::exchange(other.fd_, -1)) {}

int SnapshotTemporaries::sync_copy() const {
    int result;
    do {
        result = ::fsync(fd_);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

void SnapshotTemporaries::reserve_copy_space(std::uint64_t bytes) const {
    if (bytes == 0) return;
    int result;
    do {
        result = ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
    } while (result != 0 && errno == EINTR);
}

void SnapshotTemporaries::release_unused_space() const {
    // Cutting a file to its own length frees the space set aside past it.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return;
    while (::ftruncate(fd_, st.st_size) != 0 && errno == EINTR) {
    }
}

SnapshotTemporaries::~SnapshotTemporaries() {
    if (fd_ < 0) return;
    remove_copy_files(copy_);
    remove_file_if_present(sidecar_);
    {
        std::lock_guard lock(running_mutex);
        std::erase(running, copy_);
    }
    // Last: until here the lock tells other writers that these names are taken.
    ::close(fd_);
}

void remove_stale_temporaries(const std::filesystem::path& backup_dir) {
    std::error_code error;
    std::vector<std::filesystem::path> copies, others;
    for (auto it = std::filesystem::directory_iterator(backup_dir, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        const std::string copy = copy_name_of(name);
        if (copy.empty()) continue;
        (copy == name ? copies : others).push_back(it->path());
    }
    for (const auto& copy : copies) {
        if (!is_held(copy)) remove_copy_files(copy);
    }
    for (const auto& other : others) {
        if (!is_held(backup_dir / copy_name_of(other.filename().string()))) {
            remove_file_if_present(other);
        }
    }
}

void abandon_running_snapshots() {
    std::lock_guard lock(running_mutex);
    for (const auto& copy : running) {
        remove_copy_files(copy);
        const std::string name = copy.filename().string();
        // The sidecar's temporary name: "<stem>.json<tag>.partial" beside "<stem>.sqlite<tag>...".
        if (const auto at = name.rfind(".sqlite."); at != std::string::npos) {
            std::string sidecar = name;
            sidecar.replace(at, 8, ".json.");
            remove_file_if_present(copy.parent_path() / sidecar);
        }
    }
}

InstallLock::InstallLock(const std::filesystem::path& backup_dir)
    // The folder itself carries the lock, so no lock file stands among the snapshots.
    : fd_(::open(backup_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) flock_retrying(fd_, LOCK_EX);
}

InstallLock::~InstallLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace qv::backup
