/*
 * Passes buffers to a writing thread through a single slot, guarded by one mutex and one condition
 * variable. A non-null data_ marks the slot as taken: hand_over fills it, run writes the buffer
 * and clears it, and wait and the destructor block until it is clear. A failed write stays in
 * result_, which makes hand_over refuse later buffers.
 */
#include "base/sqlite/background_writer.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qv::sqlite {

int write_whole(int fd, const char* data, int amount, long long offset) {
    while (amount > 0) {
        const ssize_t wrote = ::pwrite(fd, data, static_cast<std::size_t>(amount), offset);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0 && errno != ENOSPC) return SQLITE_IOERR_WRITE;
        // A write of 0 bytes counts as a full disk too, since retrying it could loop for ever.
        if (wrote <= 0) return SQLITE_FULL;
        data += wrote;
        amount -= static_cast<int>(wrote);
        offset += wrote;
    }
    return SQLITE_OK;
}

BackgroundWriter::BackgroundWriter(int fd) : fd_(fd), result_(SQLITE_OK) {
    thread_ = std::thread([this] { run(); });
}

BackgroundWriter::~BackgroundWriter() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return data_ == nullptr; });
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

int BackgroundWriter::hand_over(const char* data, int amount, long long offset, Written written) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return data_ == nullptr; });
    // Read only after the wait, because the write before may have just set it.
    if (result_ != SQLITE_OK) return result_;
    data_ = data;
    amount_ = amount;
    offset_ = offset;
    written_ = std::move(written);
    lock.unlock();
    changed_.notify_all();
    return SQLITE_OK;
}

int BackgroundWriter::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return data_ == nullptr; });
    return result_;
}

void BackgroundWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return data_ != nullptr || stopping_; });
        if (data_ == nullptr) return;
        // The lock is dropped for the slow write; the slot's fields stay unchanged meanwhile, as
        // hand_over waits for data_ to become null.
        lock.unlock();
        const int rc = write_whole(fd_, data_, amount_, offset_);
        // A failure to start the write-back changes nothing: the sync at the end reports it.
        if (rc == SQLITE_OK) ::sync_file_range(fd_, offset_, amount_, SYNC_FILE_RANGE_WRITE);
        if (rc == SQLITE_OK && written_) written_(data_, amount_, offset_);
        lock.lock();
        result_ = rc;
        data_ = nullptr;
        written_ = nullptr;
        changed_.notify_all();
    }
}

}  // namespace qv::sqlite
