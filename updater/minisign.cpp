/*
 * Parses minisign public keys and signatures and checks a file against them with libsodium. Both
 * parsers undo an outer base64 layer, split the text into lines and decode the base64 inside them,
 * checking exact sizes before copying into fixed arrays. verify_minisign_file then compares key
 * ids, checks the signature over the file or its digest, and last the global signature over the
 * trusted comment. It succeeds only when all three steps do.
 */
#include "updater/minisign.h"

#include <fmt/format.h>
#include <sodium.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "updater/base64.h"

namespace qv::updater {
namespace {

// The lines of a text file; a final line break is optional and carriage returns are dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a" and "b", while
    // "a\n\n" gives "a" and an empty line, so an extra blank line at the end breaks the parsers'
    // line counts.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::optional<std::string> decoded_text(std::string_view base64) {
    auto bytes = decode_base64(base64);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

bool sodium_ready() {
    // sodium_init returns 1 when the library was already initialised, so only a negative value is
    // a failure. The static runs it once, even with several threads calling.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::unexpected(fmt::format("Cannot read the update package {}.", file.string()));
    std::vector<std::uint8_t> bytes;
    char buffer[1 << 16];
    // The last, shorter read fails but still delivers bytes, hence the test of gcount. A file of
    // 100000 bytes comes as 65536, then 34464, then nothing.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
    }
    // Reaching the end sets only the eof and fail bits; bad means a real read error, which must
    // not pass for a shorter file.
    if (in.bad())
        return std::unexpected(fmt::format("Cannot read the update package {}.", file.string()));
    return bytes;
}

std::expected<std::array<std::uint8_t, 64>, std::string> blake2b_512(
    const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return std::unexpected(fmt::format("Cannot read the update package {}.", file.string()));
    crypto_generichash_state state;
    // No key and a 64-byte output: the digest has to be computed exactly as the signer did, or no
    // prehashed signature verifies.
    crypto_generichash_init(&state, nullptr, 0, 64);
    char buffer[1 << 16];
    // Hashes block by block, so memory use does not grow with the package.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer),
                                  static_cast<unsigned long long>(in.gcount()));
    }
    if (in.bad())
        return std::unexpected(fmt::format("Cannot read the update package {}.", file.string()));
    std::array<std::uint8_t, 64> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

}  // namespace

std::string key_id_text(const std::array<std::uint8_t, 8>& key_id) {
    std::string text;
    // Runs from the last byte to the first because the id is stored little-endian: bytes 01 02 03
    // 04 05 06 07 08 give "0807060504030201".
    for (int i = 7; i >= 0; --i) text += fmt::format("{:02X}", key_id[i]);
    return text;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view base64) {
    const auto invalid = [](std::string_view why) {
        return std::unexpected(
            fmt::format("The updater's public key is not a minisign public key: {}.", why));
    };
    auto file = decoded_text(base64);
    if (!file) return invalid("not base64");
    auto lines = lines_of(*file);
    if (lines.size() != 2 || !lines[0].starts_with("untrusted comment:"))
        return invalid("not a comment line and a key line");
    auto blob = decode_base64(lines[1]);
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key. The copies below rely
    // on this size.
    if (!blob || blob->size() != 42) return invalid("the key line is not 42 bytes of base64");
    if ((*blob)[0] != 'E' || (*blob)[1] != 'd') return invalid("not an Ed25519 key");
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), blob->data() + 2, 8);
    std::memcpy(key.key.data(), blob->data() + 10, 32);
    return key;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view base64) {
    const auto invalid = [](std::string_view why) {
        return std::unexpected(
            fmt::format("The update's signature is not a minisign signature: {}.", why));
    };
    auto file = decoded_text(base64);
    if (!file) return invalid("not base64");
    auto lines = lines_of(*file);
    // The space at the end belongs to the prefix. What follows is signed text, so it must be kept
    // byte for byte for the global signature to verify.
    constexpr std::string_view kTrusted = "trusted comment: ";
    if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") ||
        !lines[2].starts_with(kTrusted))
        return invalid("not the four lines of a signature file");
    auto blob = decode_base64(lines[1]);
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
    if (!blob || blob->size() != 74) return invalid("the signature line is not 74 bytes of base64");
    MinisignSignature signature;
    // Only the case of the second letter separates the two forms, and it decides what
    // verify_minisign_file feeds to the check.
    if ((*blob)[0] == 'E' && (*blob)[1] == 'd') {
        signature.prehashed = false;
    } else if ((*blob)[0] == 'E' && (*blob)[1] == 'D') {
        signature.prehashed = true;
    } else {
        return invalid("an unknown signature algorithm");
    }
    std::memcpy(signature.key_id.data(), blob->data() + 2, 8);
    std::memcpy(signature.signature.data(), blob->data() + 10, 64);
    signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    auto global = decode_base64(lines[3]);
    if (!global || global->size() != 64)
        return invalid("the global signature is not 64 bytes of base64");
    std::memcpy(signature.global_signature.data(), global->data(), 64);
    return signature;
}

std::expected<void, std::string> verify_minisign_file(const MinisignPublicKey& key,
                                                      const MinisignSignature& signature,
                                                      const std::filesystem::path& file) {
    // Has to come before any other libsodium call, including the hashing in blake2b_512.
    if (!sodium_ready()) return std::unexpected("The signature library could not be initialised.");
    // Comparing ids gives a clearer message for a wrong key, but proves nothing about the file;
    // that is left to the signature checks below.
    if (signature.key_id != key.key_id) {
        return std::unexpected(
            fmt::format("The update package was signed with another key (key id {}, expected {}).",
                        key_id_text(signature.key_id), key_id_text(key.key_id)));
    }
    int verified = -1;
    if (signature.prehashed) {
        auto digest = blake2b_512(file);
        if (!digest) return std::unexpected(std::move(digest.error()));
        verified = crypto_sign_verify_detached(signature.signature.data(), digest->data(),
                                               digest->size(), key.key.data());
    } else {
        auto bytes = read_file(file);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        verified = crypto_sign_verify_detached(signature.signature.data(), bytes->data(),
                                               bytes->size(), key.key.data());
    }
    if (verified != 0) {
        return std::unexpected("The update package's signature does not match its contents.");
    }
    // The global signature covers the 64 signature bytes followed by the comment text, so a
    // 12-character comment gives 76 bytes. This ties the comment to this one signature: a comment
    // taken from another release fails here.
    std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
    global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                    key.key.data()) != 0) {
        return std::unexpected(
            "The update package's trusted comment does not match its signature.");
    }
    return {};
}

}  // namespace qv::updater
