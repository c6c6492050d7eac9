#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/debug_text.h"
#include "shell/instance.h"

namespace qv::shell {
namespace {

class LockedFolder final : public Instance {
  public:
    explicit LockedFolder(int fd) : fd_(fd) {}
    ~LockedFolder() override {
        if (fd_ >= 0) ::close(fd_);
    }
    // Without a channel between the copies nobody can ask this one for anything.
    void on_activate(std::function<void()>) override {}

  private:
    int fd_;
};

}  // namespace

std::expected<std::unique_ptr<Instance>, InstanceRefusal> lock_data_folder(
    const std::filesystem::path& data_dir) {
    const std::filesystem::path file = data_dir / "quorvinel.lock";
    // Whatever else has the name (a link, a pipe, a folder) is neither followed nor waited on.
    const int fd =
        ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        return std::make_unique<LockedFolder>(-1);
    }
    if (fd < 0) {
        // Not being able to lock must not keep the user from the library.
        return std::make_unique<LockedFolder>(-1);
    }
    int locked;
    do {
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) return std::make_unique<LockedFolder>(-1);
        return std::unexpected(InstanceRefusal{
            1, "Quorvinel is already running with the data folder " +
                   debug_quote(data_dir.string()) + "; quit it before starting another copy (" +
                   file.string() + " is locked)"});
    }
    return std::make_unique<LockedFolder>(fd);
}

}  // namespace qv::shell
