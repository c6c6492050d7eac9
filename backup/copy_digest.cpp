#include "backup/copy_digest.h"

#include <sqlite3.h>

#include <cstring>
#include <utility>

namespace qv::backup {
namespace {

// Pieces waiting for the hasher at most: 64 of the file layer's 64 KiB writes.
constexpr std::size_t kQueueLimit = 64;

void put_big_endian(std::string& page, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) page[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

}  // namespace

std::unique_ptr<CopyDigest> CopyDigest::foresee(sqlite3* source) {
    // Read through the connection's own file: closing another descriptor of the file would drop
    // every lock this process holds on it, the application's connection's included.
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(source, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        file == nullptr || file->pMethods == nullptr) {
        return nullptr;
    }
    std::string header(100, '\0');
    if (file->pMethods->xRead(file, header.data(), 100, 0) != SQLITE_OK) return nullptr;
    const unsigned raw =
        (static_cast<unsigned char>(header[16]) << 8) | static_cast<unsigned char>(header[17]);
    const std::size_t page_size = raw == 1 ? 65536 : raw;
    if (page_size < 512) return nullptr;
    std::string page(page_size, '\0');
    if (file->pMethods->xRead(file, page.data(), static_cast<int>(page_size), 0) != SQLITE_OK) {
        return nullptr;
    }
    // What the copy's commit writes over the source's header: its own change counter and the
    // number it is valid for (a fresh file's first commit), its schema cookie (one past the empty
    // file's) and the engine's version.
    put_big_endian(page, 24, 1);
    put_big_endian(page, 40, 1);
    put_big_endian(page, 92, 1);
    put_big_endian(page, 96, static_cast<std::uint32_t>(sqlite3_libversion_number()));
    auto digest = Sha256::start();
    if (!digest) return nullptr;
    return std::unique_ptr<CopyDigest>(new CopyDigest(std::move(page), std::move(*digest)));
}

CopyDigest::CopyDigest(std::string first_page, Sha256 digest)
    : first_page_(std::move(first_page)),
      next_(static_cast<long long>(first_page_.size())),
      digest_(std::move(digest)) {
    digest_.update(first_page_.data(), first_page_.size());
    hasher_ = std::thread([this] { hash_queued(); });
}

CopyDigest::~CopyDigest() {
    if (hasher_.joinable()) {
        push({});
        hasher_.join();
    }
}

void CopyDigest::hash_queued() {
    for (;;) {
        std::string piece;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty(); });
            piece = std::move(queue_.front());
            queue_.pop_front();
        }
        changed_.notify_all();
        if (piece.empty()) return;
        digest_.update(piece.data(), piece.size());
    }
}

void CopyDigest::push(std::string piece) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kQueueLimit; });
    queue_.push_back(std::move(piece));
    lock.unlock();
    changed_.notify_all();
}

void CopyDigest::written(const void* data, int amount, long long offset) {
    if (failed_ || amount <= 0) return;
    const auto* bytes = static_cast<const char*>(data);
    const auto page_size = static_cast<long long>(first_page_.size());
    if (offset == 0) {
        // The first page, foreseen; anything written with it must continue the hashed bytes.
        if (amount < page_size || std::memcmp(bytes, first_page_.data(), first_page_.size()) != 0 ||
            (amount > page_size && next_ != page_size)) {
            failed_ = true;
            return;
        }
        first_seen_ = true;
        if (amount == page_size) return;
        bytes += page_size;
        amount -= static_cast<int>(page_size);
        offset = page_size;
    }
    if (offset != next_) {
        failed_ = true;
        return;
    }
    push(std::string(bytes, static_cast<std::size_t>(amount)));
    next_ += amount;
}

void CopyDigest::truncated(long long size) {
    if (size < next_) failed_ = true;
}

std::optional<std::string> CopyDigest::finish(std::uintmax_t size) {
    push({});
    hasher_.join();
    if (failed_ || !first_seen_ || static_cast<std::uintmax_t>(next_) != size) return std::nullopt;
    return digest_.hex();
}

}  // namespace qv::backup
