#include "app/commands/chunked_text.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace qv::commands {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

}  // namespace

void ChunkedText::Unmap::operator()(char* block) const { ::munmap(block, bytes); }

void ChunkedText::append(std::string_view piece) {
    while (!piece.empty()) {
        if (blocks_.empty() || used_ == kBlockBytes) {
            // Populated at once: faulting a block in page by page as it is written costs about a
            // third of writing a listing where page faults are dear (virtual machines).
            void* mapped = ::mmap(nullptr, kBlockBytes, PROT_READ | PROT_WRITE,
                                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
            if (mapped == MAP_FAILED) throw std::bad_alloc();
            blocks_.emplace_back(static_cast<char*>(mapped), Unmap{kBlockBytes});
            used_ = 0;
        }
        const std::size_t n = std::min(piece.size(), kBlockBytes - used_);
        std::memcpy(blocks_.back().get() + used_, piece.data(), n);
        used_ += n;
        size_ += n;
        piece.remove_prefix(n);
    }
}

std::string ChunkedText::take() {
    std::string text;
    text.reserve(size_);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        const std::size_t n = i + 1 == blocks_.size() ? used_ : kBlockBytes;
        text.append(blocks_[i].get(), n);
        blocks_[i].reset();
    }
    blocks_.clear();
    used_ = size_ = 0;
    return text;
}

}  // namespace qv::commands
