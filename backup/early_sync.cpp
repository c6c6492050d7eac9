/*
 * Counts the bytes a writer reports and runs fdatasync on a worker thread when enough have
 * gathered. The mutex guards the count, the stop flag and the first error.
 */
#include "backup/early_sync.h"

#include <unistd.h>

#include <cerrno>

namespace qv::backup {
namespace {

constexpr long long kSyncEveryBytes = 32LL << 20;

}  // namespace

EarlySync::EarlySync(int fd) : fd_(fd) {
    thread_ = std::thread([this] { run(); });
}

EarlySync::~EarlySync() { stop(); }

void EarlySync::written(long long amount) {
    bool due;
    {
        std::lock_guard lock(mutex_);
        unsynced_ += amount;
        due = unsynced_ >= kSyncEveryBytes;
    }
    if (due) changed_.notify_all();
}

int EarlySync::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    return error_;
}

void EarlySync::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || unsynced_ >= kSyncEveryBytes; });
        // Tests the count, not stopping_: a sync already due still runs after stop(), while a
        // smaller remainder ends the thread unsynced.
        if (unsynced_ < kSyncEveryBytes) return;
        unsynced_ = 0;
        // Unlocked so that written() can keep counting during the sync.
        lock.unlock();
        int result;
        do {
            result = ::fdatasync(fd_);
        } while (result != 0 && errno == EINTR);
        const int error = result == 0 ? 0 : errno;
        lock.lock();
        if (error_ == 0) error_ = error;
    }
}

}  // namespace qv::backup
