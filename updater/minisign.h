#pragma once
// Verification of minisign signatures (Ed25519) with libsodium: the legacy form, signed over the
// whole file, and the prehashed form, signed over the file's BLAKE2b-512 digest. Every signature
// also carries a trusted comment, which its global signature binds to the file signature.
#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::updater {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": over BLAKE2b-512 of the file; "Ed": over the file itself
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;  // the text after "trusted comment: "
    std::array<std::uint8_t, 64> global_signature{};
};

// The updater's "pubkey": standard base64 of a minisign public key file (a comment line, then the
// base64 of "Ed", the key id and the key).
std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view base64);

// Standard base64 of a minisign signature file (.minisig): untrusted comment, signature line,
// trusted comment, global signature line.
std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view base64);

// Succeeds only when the signature was made by `key` over the file's bytes and its trusted
// comment verifies. Reads the file; the legacy form holds it in memory whole.
std::expected<void, std::string> verify_minisign_file(const MinisignPublicKey& key,
                                                      const MinisignSignature& signature,
                                                      const std::filesystem::path& file);

// A key id as minisign shows it: the little-endian number in upper-case hexadecimal.
std::string key_id_text(const std::array<std::uint8_t, 8>& key_id);

}  // namespace qv::updater
