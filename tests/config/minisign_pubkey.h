#pragma once
// Reads the updater's "pubkey" form back, checking every rule of it on the way.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::config::test {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// Empty, with `why` set, when `base64` is not the 152-character form of a two-line minisign
// public key file whose comment ends in the key id of its key line.
std::optional<PublicKey> parse_pubkey(std::string_view base64, std::string& why);

}  // namespace qv::config::test
