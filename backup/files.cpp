#include "backup/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qv::backup {
namespace {

// Closes the descriptor on every way out.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now so a failing close is reported (data may only be lost there).
    int close() {
        const int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

ssize_t read_some(int fd, char* data, std::size_t size) {
    ssize_t n;
    do {
        n = ::read(fd, data, size);
    } while (n < 0 && errno == EINTR);
    return n;
}

int finish_synced(Fd& fd) {
    if (::fsync(fd.get()) != 0) return errno;
    return fd.close();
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
    if (!no_links || ::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return err;
    if (path_exists(to)) return EEXIST;
    const auto copied = copy_file_synced(from, to);
    return copied ? 0 : err;
}

BackupResult<std::uint64_t> file_length(const std::filesystem::path& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(os_error(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

BackupResult<std::string> read_file(const std::filesystem::path& path) {
    Fd fd(open_retrying(path.c_str(), O_RDONLY));
    if (!fd.ok()) return std::unexpected(os_error(errno));
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read_some(fd.get(), buffer, sizeof buffer);
        if (n < 0) return std::unexpected(os_error(errno));
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

BackupResult<void> write_file_synced(const std::filesystem::path& path, std::string_view bytes) {
    Fd fd(open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (!fd.ok()) return std::unexpected(os_error(errno));
    if (const int err = write_all(fd.get(), bytes.data(), bytes.size())) {
        return std::unexpected(os_error(err));
    }
    if (const int err = finish_synced(fd)) return std::unexpected(os_error(err));
    return {};
}

BackupResult<void> copy_file_synced(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
    Fd in(open_retrying(from.c_str(), O_RDONLY));
    if (!in.ok()) return std::unexpected(os_error(errno));
    struct stat st;
    if (::fstat(in.get(), &st) != 0) return std::unexpected(os_error(errno));
    Fd out(open_retrying(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, st.st_mode & 07777));
    if (!out.ok()) return std::unexpected(os_error(errno));
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = read_some(in.get(), buffer.data(), buffer.size());
        if (n < 0) return std::unexpected(os_error(errno));
        if (n == 0) break;
        if (const int err = write_all(out.get(), buffer.data(), static_cast<std::size_t>(n))) {
            return std::unexpected(os_error(err));
        }
    }
    if (const int err = finish_synced(out)) return std::unexpected(os_error(err));
    return {};
}

void sync_folder(const std::filesystem::path& folder) {
    Fd fd(open_retrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (fd.ok()) ::fsync(fd.get());
}

}  // namespace qv::backup
