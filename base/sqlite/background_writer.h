#pragma once
// Writes a file's buffers on a thread of its own, so that the thread filling the next buffer does
// not wait for the kernel's copy of the last one. Each buffer reaches the file in one call (a
// loop over short writes), one after the other in the order handed over, and its write-back to
// the disk starts at once, so that a sync of the whole file at the end finds little left to do.
// A failure is kept: every later call gives it and nothing more is written. One thread hands over
// and waits; the callbacks run on the writing thread, before wait() or the next hand_over()
// returns.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace qv::sqlite {

class BackgroundWriter {
  public:
    // Called on the writing thread with what reached the file.
    using Written = std::function<void(const char* data, int amount, long long offset)>;

    // Writes through `fd`, which the caller keeps open for as long as this object.
    explicit BackgroundWriter(int fd);
    ~BackgroundWriter();  // waits for the last write
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    // Waits for the write before, then starts writing `amount` bytes of `data` (left untouched by
    // the caller until the next hand_over or wait) at `offset`. SQLite's result code of the
    // writes so far: SQLITE_OK, SQLITE_FULL for a full disk, or SQLITE_IOERR_WRITE.
    int hand_over(const char* data, int amount, long long offset, Written written);
    // Waits until everything handed over is in the file; the same result.
    int wait();

  private:
    void run();

    int fd_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* data_ = nullptr;  // the write waiting or running, null when idle
    int amount_ = 0;
    long long offset_ = 0;
    Written written_;
    int result_;
    bool stopping_ = false;
    std::thread thread_;
};

// Writes all of `data` at `offset` through `fd`: SQLite's result code, as for hand_over.
int write_whole(int fd, const char* data, int amount, long long offset);

}  // namespace qv::sqlite
