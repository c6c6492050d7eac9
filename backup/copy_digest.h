#pragma once
// The SHA-256 of a snapshot's copy taken while the copy is written, so that the copy is not read
// again for it. The engine writes a fresh copy from its second page to its last in order and its
// first page last; the first page is foreseen from the source's (with the fields the copy's own
// commit sets) and compared with what is written. Writes in any other order, a first page that is
// not the foreseen one, or a truncation below what was hashed give no digest, and the caller
// hashes the file instead. The written stretches are hashed on a thread of their own while the
// copy goes on, read back from the file through a memory map: the bytes hashed are the file's
// own, and the map's pages are then in place for the copy's check.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "backup/sha256.h"
#include "base/sqlite/write_combining_vfs.h"

struct sqlite3;

namespace qv::backup {

class CopyDigest final : public sqlite::WriteWatcher {
  public:
    // From the first page of the file of `source`'s "main" as it is on disk (a database whose log
    // has been checkpointed); `copy_fd` is a descriptor of the copy, open until finish. Null when
    // the page cannot be read or hashed.
    static std::unique_ptr<CopyDigest> foresee(sqlite3* source, int copy_fd);
    ~CopyDigest() override;

    void written(const void* data, int amount, long long offset) override;
    void truncating(long long size) override;

    // The digest of the copy, now `size` bytes long, when every byte of it was seen in order.
    std::optional<std::string> finish(std::uintmax_t size);

  private:
    struct Stretch {
        long long offset;
        long long length;  // 0 ends the hashing
    };
    CopyDigest(std::string first_page, Sha256 digest, int copy_fd);
    void hash_queued();
    bool hash_stretch(Stretch stretch);
    void push(Stretch stretch);
    void wait_until_hashed();

    std::string first_page_;
    int copy_fd_;
    long long next_;  // the offset the next in-order write starts at
    bool first_seen_ = false;
    bool failed_ = false;

    // The hashing thread's own, read after it has ended.
    Sha256 digest_;
    bool unreadable_ = false;
    char* window_ = nullptr;  // the mapped stretch of the file
    long long window_start_ = -1;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Stretch> queue_;
    bool hashing_ = false;
    std::thread hasher_;
};

}  // namespace qv::backup
