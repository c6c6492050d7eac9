#pragma once
// A minisign Ed25519 key pair and its file forms, for signing updates. The secret half is for the
// release machine only and never belongs in the repository.
#include <array>
#include <cstdint>
#include <string>

namespace qv::config {

struct MinisignKeyPair {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> public_key{};
    std::array<std::uint8_t, 64> secret_key{};  // libsodium's form: seed, then public key

    // "untrusted comment: minisign public key: <KEY ID>\n<base64 of "Ed", id, key>\n" (114 bytes).
    std::string public_key_file() const;
    // The public key file in standard base64: the updater's "pubkey" (152 characters).
    std::string public_key_base64() const;
    // An unencrypted minisign secret key file.
    std::string secret_key_file() const;
};

// A fresh pair from the system's random source.
MinisignKeyPair generate_minisign_key_pair();

}  // namespace qv::config
