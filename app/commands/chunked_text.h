#pragma once
// A large text written in pieces and then handed over as one string of exactly its size. Growing
// a string doubles it, and each doubling holds the old and the new buffer at once (up to three
// times the text); here the pieces go into blocks mapped from the system, each returned as soon as
// the final string has its bytes, so the peak is the text plus one block.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::commands {

class ChunkedText {
  public:
    ChunkedText() = default;
    ChunkedText(ChunkedText&&) noexcept = default;
    ChunkedText& operator=(ChunkedText&&) noexcept = default;

    // Throws std::bad_alloc when no block can be mapped.
    void append(std::string_view piece);
    std::size_t size() const { return size_; }
    // The whole text; the object is left empty.
    std::string take();

  private:
    struct Unmap {
        std::size_t bytes;
        void operator()(char* block) const;
    };
    using Block = std::unique_ptr<char[], Unmap>;
    std::vector<Block> blocks_;
    std::size_t used_ = 0;  // bytes of the last block in use
    std::size_t size_ = 0;
};

}  // namespace qv::commands
