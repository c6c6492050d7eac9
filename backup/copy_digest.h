#pragma once
// The SHA-256 of a snapshot's copy taken from the writes that make it, so that the copy is not
// read again for it. The engine writes a fresh copy from its second page to its last in order and
// its first page last; the first page is foreseen from the source's (with the fields the copy's own
// commit sets) and compared with what is written. Writes in any other order, a first page that is
// not the foreseen one, or a truncation below what was hashed give no digest, and the caller
// hashes the file instead. The pages are hashed on a thread of their own while the copy goes on.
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
    // has been checkpointed); null when it cannot be read or hashed.
    static std::unique_ptr<CopyDigest> foresee(sqlite3* source);
    ~CopyDigest() override;

    void written(const void* data, int amount, long long offset) override;
    void truncated(long long size) override;

    // The digest of the copy, now `size` bytes long, when every byte of it was seen in order.
    std::optional<std::string> finish(std::uintmax_t size);

  private:
    CopyDigest(std::string first_page, Sha256 digest);
    void hash_queued();
    void push(std::string piece);  // an empty piece ends the hashing

    std::string first_page_;
    long long next_;  // the offset the next in-order write starts at
    bool first_seen_ = false;
    bool failed_ = false;

    Sha256 digest_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> queue_;
    std::thread hasher_;
};

}  // namespace qv::backup
