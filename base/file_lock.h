#pragma once
// Advisory locks on open files (flock), for the POSIX builds: a lock is held for as long as the
// file stays open in some process, so it tells a live writer's file from a dead one's.
#include <sys/file.h>

#include <cerrno>

namespace qv {

// flock(2) on `fd` with `operation` (LOCK_EX, LOCK_SH or LOCK_UN, optionally | LOCK_NB), tried
// again while a signal interrupts it. Returns 0, or -1 with errno as flock left it.
inline int flock_retrying(int fd, int operation) {
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace qv
