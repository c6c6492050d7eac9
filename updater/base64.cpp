/*
 * Wraps libsodium's base64 functions in the padded standard alphabet, for both directions.
 */
#include "updater/base64.h"

#include <sodium.h>

namespace qv::updater {

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    // The length macro counts the terminating NUL, which ends the string built below.
    std::vector<char> text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    return std::string(text.data());
}

std::string encode_base64(std::string_view bytes) {
    return encode_base64(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    // Rounded up to hold any result: 56 characters get 45 bytes, of which a 42-byte key blob uses
    // 42.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t size = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first foreign character without failing, so the
    // end is compared as well. Empty text yields an empty vector, not a failure.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(size);
    return out;
}

}  // namespace qv::updater
