#pragma once
// A small disk for tests of a full one: a tmpfs of a given size, mounted in a private mount
// namespace of the calling process (a child made for the test), so nothing outside it sees the
// mount and it goes with the process.
#include <sched.h>
#include <sys/mount.h>

#include <filesystem>
#include <string>

namespace qv::testing {

// The exit status of a child that could not have its disk; the parent then skips the test.
inline constexpr int kCannotMount = 77;

// Makes the calling process's mounts its own (once) and mounts a tmpfs of `size` ("3m", "64k")
// at `folder`; false when this machine does not let the test have one.
inline bool mount_small_disk(const std::filesystem::path& folder, const std::string& size) {
    static const bool own_mounts =
        (::unshare(CLONE_NEWNS) == 0 || ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) &&
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    if (!own_mounts) return false;
    const std::string options = "size=" + size;
    return ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Makes `folder` (on a disk mounted by mount_small_disk, or any folder once the process has its
// own mounts) refuse every write, as a read-only disk does, root's writes included: a read-only
// bind mount of it over itself. False when this machine does not let the test have one.
inline bool make_read_only(const std::filesystem::path& folder) {
    return ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
               0;
}

}  // namespace qv::testing
