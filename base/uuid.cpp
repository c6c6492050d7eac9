/*
 * Draws 16 bytes from the system's random source, fixes the version and variant bits and writes
 * the result as hyphenated hex.
 */
#include "base/uuid.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#ifdef _WIN32
#include <stdlib.h>  // rand_s, declared when _CRT_RAND_S is defined (base/CMakeLists.txt)
#else
#include <sys/random.h>
#endif

namespace qv {
namespace {

void random_bytes(std::uint8_t* out, std::size_t size) {
#ifdef _WIN32
    for (std::size_t i = 0; i < size; i += 4) {
        unsigned int word = 0;
        if (rand_s(&word) != 0) throw std::runtime_error("no random bytes");
        for (std::size_t j = 0; j < 4 && i + j < size; ++j) out[i + j] = (word >> (8 * j)) & 0xff;
    }
#else
    std::size_t done = 0;
    // getrandom may be interrupted or deliver fewer bytes than asked, so each round continues at
    // `done`.
    while (done < size) {
        const ssize_t got = getrandom(out + done, size - done, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw std::runtime_error("no random bytes");
        done += static_cast<std::size_t>(got);
    }
#endif
}

}  // namespace

std::string uuid_v4() {
    std::array<std::uint8_t, 16> b{};
    random_bytes(b.data(), b.size());
    // Six bits are fixed and 122 stay random: AB in byte 6 becomes 4B, and FF in byte 8 becomes
    // BF.
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 0x0f];
    }
    return out;
}

}  // namespace qv
