#include "backup/copy_digest.h"

#include <sqlite3.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace qv::backup {
namespace {

// The stretch of the file mapped at a time: one of the large pages the copy's writes make.
constexpr long long kWindowBytes = 1 << 21;

void put_big_endian(std::string& page, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) page[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

}  // namespace

std::unique_ptr<CopyDigest> CopyDigest::foresee(sqlite3* source, int copy_fd) {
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
    return std::unique_ptr<CopyDigest>(
        new CopyDigest(std::move(page), std::move(*digest), copy_fd));
}

CopyDigest::CopyDigest(std::string first_page, Sha256 digest, int copy_fd)
    : first_page_(std::move(first_page)),
      copy_fd_(copy_fd),
      next_(static_cast<long long>(first_page_.size())),
      digest_(std::move(digest)) {
    digest_.update(first_page_.data(), first_page_.size());
    hasher_ = std::thread([this] { hash_queued(); });
}

CopyDigest::~CopyDigest() {
    if (hasher_.joinable()) {
        push({0, 0});
        hasher_.join();
    }
    if (window_ != nullptr) ::munmap(window_, kWindowBytes);
}

void CopyDigest::hash_queued() {
    for (;;) {
        Stretch stretch;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty(); });
            stretch = queue_.front();
            queue_.pop_front();
            hashing_ = stretch.length > 0;
        }
        if (stretch.length == 0) return;
        if (!unreadable_ && !hash_stretch(stretch)) unreadable_ = true;
        {
            std::lock_guard lock(mutex_);
            hashing_ = false;
        }
        changed_.notify_all();
    }
}

// Only stretches the copy has written and not cut are read, so no page of the map lies past the
// end of the file.
bool CopyDigest::hash_stretch(Stretch stretch) {
    while (stretch.length > 0) {
        const long long start = stretch.offset - stretch.offset % kWindowBytes;
        if (start != window_start_) {
            if (window_ != nullptr) ::munmap(window_, kWindowBytes);
            void* mapped = ::mmap(nullptr, kWindowBytes, PROT_READ, MAP_SHARED, copy_fd_, start);
            window_ = mapped == MAP_FAILED ? nullptr : static_cast<char*>(mapped);
            window_start_ = window_ == nullptr ? -1 : start;
            if (window_ == nullptr) return false;
        }
        const long long within = stretch.offset - start;
        const long long amount = std::min(stretch.length, kWindowBytes - within);
        digest_.update(window_ + within, static_cast<std::size_t>(amount));
        stretch.offset += amount;
        stretch.length -= amount;
    }
    return true;
}

void CopyDigest::push(Stretch stretch) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(stretch);
    }
    changed_.notify_all();
}

void CopyDigest::wait_until_hashed() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.empty() && !hashing_; });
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
        amount -= static_cast<int>(page_size);
        offset = page_size;
    }
    if (offset != next_) {
        failed_ = true;
        return;
    }
    push({offset, amount});
    next_ += amount;
}

void CopyDigest::truncating(long long size) {
    // Nothing is read past the new end of the file.
    wait_until_hashed();
    if (size < next_) failed_ = true;
}

std::optional<std::string> CopyDigest::finish(std::uintmax_t size) {
    push({0, 0});
    hasher_.join();
    if (failed_ || unreadable_ || !first_seen_ || static_cast<std::uintmax_t>(next_) != size) {
        return std::nullopt;
    }
    return digest_.hex();
}

}  // namespace qv::backup
