#pragma once
// Syncs a file while it is being written, on a thread of its own, each time another 32 MiB have
// been written: the disk then takes the file in parts while the writing goes on, and the sync
// after the last write finds little left. A failed sync is kept for stop(), since the system
// reports a failure only once to the descriptor that synced.
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qv::backup {

class EarlySync {
  public:
    // Syncs through `fd`, which the caller keeps open for as long as this object.
    explicit EarlySync(int fd);
    ~EarlySync();  // as stop()
    EarlySync(const EarlySync&) = delete;
    EarlySync& operator=(const EarlySync&) = delete;

    // `amount` more bytes have reached the file. Never waits for a sync.
    void written(long long amount);
    // Waits for the sync that is due or under way and starts no other: 0, or the error number of
    // the first sync that failed.
    int stop();

  private:
    void run();

    int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    long long unsynced_ = 0;
    bool stopping_ = false;
    int error_ = 0;
    std::thread thread_;
};

}  // namespace qv::backup
