/*
 * Reads, writes, copies and replaces whole files through POSIX calls, turning each failure into
 * the step that failed plus errno. Descriptors opened for use within a call sit in an Fd, so early
 * returns close them. Writers share one order: open, write everything, fsync, close, and for a
 * replacement only then rename. Functions that need a fresh file create it exclusively, after
 * removing what stood there if they are meant to displace it.
 */
#include "base/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace qv {
namespace {

using Step = FileError::Step;

// Closes the descriptor on every way out.
class Fd {
  public:
    // Takes ownership of the descriptor; a negative one, from a failed open, is kept so that ok()
    // can tell.
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same number twice, and by then it might belong to another file.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Flushes and closes now, so a failing close is reported (data may only be lost there).
    int sync_and_close() {
        // When fsync fails the descriptor is still held, and the destructor closes it.
        if (::fsync(fd_) != 0) return errno;
        const int rc = ::close(fd_);
        // Forgotten even when close failed, so the destructor does not close the number again.
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

std::unexpected<FileError> failed(Step step, int error_number) {
    return std::unexpected(FileError{.step = step, .error_number = error_number});
}

int open_retrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        // O_CLOEXEC keeps the descriptor from leaking into programs this process starts.
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A file that did not exist under `path` a moment ago: created exclusively, so a name that is
// taken (a link included) fails with EEXIST and nothing is written through it.
int create_new(const char* path, mode_t mode) {
    return open_retrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
}

// Returns 0 or an errno value. write may take only part of the data, so the loop moves on by what
// was taken.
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

// Writes `bytes` through `fd` (its open failed when it is not ok) and flushes them.
std::expected<void, FileError> write_synced(Fd& fd, std::string_view bytes) {
    // errno still stems from the caller's open, so nothing that could change it may come between
    // the two.
    if (!fd.ok()) return failed(Step::Open, errno);
    if (const int err = write_all(fd.get(), bytes.data(), bytes.size())) {
        return failed(Step::Write, err);
    }
    if (const int err = fd.sync_and_close()) return failed(Step::Write, err);
    return {};
}

std::string kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    // Reached only when links are not followed; otherwise the mode is that of the link's target.
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISSOCK(mode)) return "a socket";
    return "a device";
}

}  // namespace

std::optional<std::string> irregular_entry(const std::filesystem::path& path, bool follow_links) {
    struct stat st {};
    // lstat looks at the link itself, which stat would silently pass through.
    if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode) && follow_links) {
        if (::stat(path.c_str(), &st) != 0) {
            // Only ENOENT means a dangling link; other failures, such as a folder that may not be
            // searched, count as nothing to report.
            return errno == ENOENT ? std::optional<std::string>("a symbolic link to nothing")
                                   : std::nullopt;
        }
    }
    if (S_ISREG(st.st_mode)) return std::nullopt;
    return kind_of(st.st_mode);
}

std::expected<std::string, FileError> read_file(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    Fd fd(open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK));
    if (!fd.ok()) return failed(errno == ENXIO ? Step::NotRegular : Step::Open, errno);
    struct stat st {};
    // The open descriptor is examined, not the path, so the entry checked is the one read even if
    // the name is changed meanwhile.
    if (::fstat(fd.get(), &st) != 0) return failed(Step::Open, errno);
    if (!S_ISREG(st.st_mode)) return failed(Step::NotRegular, 0);
    std::string text;
    char buffer[65536];
    // Reads until end of file rather than trusting st_size, so a file that grows or shrinks
    // meanwhile is no special case.
    for (;;) {
        const ssize_t n = read_some(fd.get(), buffer, sizeof buffer);
        if (n < 0) return failed(Step::Read, errno);
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

std::expected<void, FileError> write_file_synced(const std::filesystem::path& path,
                                                 std::string_view bytes) {
    Fd fd(open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    return write_synced(fd, bytes);
}

std::expected<void, FileError> copy_file_synced(const std::filesystem::path& from,
                                                const std::filesystem::path& to) {
    Fd in(open_retrying(from.c_str(), O_RDONLY));
    if (!in.ok()) return failed(Step::Open, errno);
    struct stat st;
    if (::fstat(in.get(), &st) != 0) return failed(Step::Open, errno);
    // The mask drops the file-type bits of st_mode and keeps the permission, set-id and sticky
    // bits.
    Fd out(create_new(to.c_str(), st.st_mode & 07777));
    if (!out.ok()) return failed(Step::Open, errno);
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = read_some(in.get(), buffer.data(), buffer.size());
        if (n < 0) return failed(Step::Read, errno);
        if (n == 0) break;
        if (const int err = write_all(out.get(), buffer.data(), static_cast<std::size_t>(n))) {
            return failed(Step::Write, err);
        }
    }
    // The copy counts as done only after this succeeds, since write errors may first show up at
    // fsync or close.
    if (const int err = out.sync_and_close()) return failed(Step::Write, err);
    return {};
}

std::expected<void, FileError> replace_file_durably(const std::filesystem::path& path,
                                                    const std::filesystem::path& temporary,
                                                    std::string_view bytes) {
    ::unlink(temporary.c_str());
    Fd fd(create_new(temporary.c_str(), 0644));
    // Returns without the cleanup below, because this call created no temporary.
    if (!fd.ok()) return failed(Step::Open, errno);
    auto written = write_synced(fd, bytes);
    // The rename waits for a successful flush; otherwise `path` could name a file whose content
    // never reached the disk. rename swaps the name in one step, and both paths must be on the
    // same file system.
    if (written && ::rename(temporary.c_str(), path.c_str()) != 0) {
        written = failed(Step::Rename, errno);
    }
    if (!written) ::unlink(temporary.c_str());
    return written;
}

std::expected<int, FileError> create_afresh(const std::filesystem::path& path, mode_t mode) {
    // unlink refuses a folder with EISDIR on Linux and EPERM on other systems. Neither removal's
    // result is returned: whatever remains makes create_new fail with EEXIST.
    if (::unlink(path.c_str()) != 0 && (errno == EISDIR || errno == EPERM)) {
        (void)::rmdir(path.c_str());  // only an empty folder goes
    }
    const int fd = create_new(path.c_str(), mode);
    if (fd < 0) return failed(Step::Open, errno);
    // A bare descriptor rather than an Fd, whose destructor would close it before the caller could
    // use it.
    return fd;
}

// A new or renamed entry is part of the folder's data, which fsync on the file itself need not
// flush.
void sync_folder(const std::filesystem::path& folder) {
    const Fd fd(open_retrying(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (fd.ok()) ::fsync(fd.get());
}

}  // namespace qv
