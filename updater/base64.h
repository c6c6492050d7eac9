#pragma once
// Standard base64 (with padding, no line breaks), the encoding of every minisign key and
// signature line and of the updater's "pubkey" and "signature" texts.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::updater {

std::string encode_base64(std::span<const std::uint8_t> bytes);
std::string encode_base64(std::string_view bytes);

// Empty unless all of `text` is base64.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace qv::updater
