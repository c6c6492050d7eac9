/*
 * Reads an unencrypted minisign secret key and uses it either to recover the public key text or to
 * sign a file. Both entry points initialise libsodium, then parse the key text into a SecretKey,
 * and stop with the parser's message if that fails. Signing makes two signatures with the same
 * key: one over the file or its digest, and one over the first signature joined to the trusted
 * comment. The second ties the comment to this signature, so neither can be exchanged alone.
 */
#include "tools/keygen/minisign_sign.h"

#include <sodium.h>

#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include "base/whole_file.h"
#include "tools/keygen/minisign_key.h"
#include "updater/base64.h"
#include "updater/minisign.h"

namespace qv::config {
namespace {

// The destructor wipes the key on each way out of the functions below, error returns included.
struct SecretKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> key{};
    ~SecretKey() { sodium_memzero(key.data(), key.size()); }
};

// Ignores the first line and decodes the second. The 158 bytes are: tags and derivation fields 0
// to 5, unused zeros 6 to 53, key id 54 to 61, key 62 to 125, checksum 126 to 157. `out` is filled
// before the checksum is compared, so its contents count only on success.
std::expected<void, std::string> read_secret_key(std::string_view file, SecretKey& out) {
    auto start = file.find('\n');
    if (start == std::string_view::npos)
        return std::unexpected("the secret key file has no key line");
    std::string_view line = file.substr(start + 1);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto blob = updater::decode_base64(line);
    // The exact size keeps each fixed offset below within the blob.
    if (!blob || blob->size() != 158)
        return std::unexpected("the secret key line is not a minisign secret key");
    const unsigned char* b = blob->data();
    if (std::memcmp(b, "Ed", 2) != 0 || std::memcmp(b + 4, "B2", 2) != 0) {
        sodium_memzero(blob->data(), blob->size());
        return std::unexpected("the secret key is not an Ed25519 key with a BLAKE2b checksum");
    }
    if (b[2] != 0 || b[3] != 0) {
        sodium_memzero(blob->data(), blob->size());
        return std::unexpected("the secret key is encrypted; only unencrypted keys are supported");
    }
    std::memcpy(out.key_id.data(), b + 54, 8);
    std::memcpy(out.key.data(), b + 62, 64);
    std::vector<unsigned char> checked{'E', 'd'};
    // Id and key lie side by side, so one 72-byte run after "Ed" rebuilds the 74 bytes that
    // secret_key_file hashed.
    checked.insert(checked.end(), b + 54, b + 126);
    unsigned char checksum[32];
    crypto_generichash(checksum, sizeof checksum, checked.data(), checked.size(), nullptr, 0);
    bool matches = sodium_memcmp(checksum, b + 126, 32) == 0;
    sodium_memzero(checked.data(), checked.size());
    sodium_memzero(blob->data(), blob->size());
    if (!matches) return std::unexpected("the secret key's checksum does not match");
    return {};
}

}  // namespace

std::expected<std::string, std::string> public_key_of(std::string_view secret_key_file) {
    if (sodium_init() < 0) return std::unexpected("libsodium could not be initialised");
    SecretKey key;
    if (auto read = read_secret_key(secret_key_file, key); !read)
        return std::unexpected(read.error());
    // The secret half stays zero here, since public_key_base64 reads only the id and the public
    // key.
    MinisignKeyPair pair;
    std::copy(key.key_id.begin(), key.key_id.end(), pair.key_id.begin());
    // libsodium's secret key ends in its public key.
    std::copy(key.key.begin() + 32, key.key.end(), pair.public_key.begin());
    return pair.public_key_base64();
}

std::expected<std::string, std::string> sign_file(std::string_view secret_key_file,
                                                  const std::filesystem::path& file,
                                                  const SignOptions& options) {
    if (sodium_init() < 0) return std::unexpected("libsodium could not be initialised");
    SecretKey key;
    if (auto read = read_secret_key(secret_key_file, key); !read)
        return std::unexpected(read.error());

    // Read in blocks: a program-sized package taken a character at a time costs seconds.
    auto bytes = read_file(file);
    if (!bytes) return std::unexpected("cannot read " + file.string());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
    std::vector<unsigned char> message;
    if (options.legacy) {
        message.assign(data, data + bytes->size());
    } else {
        // The prehashed form signs this 64-byte digest, whatever the size of the file.
        message.assign(crypto_generichash_BYTES_MAX, 0);
        crypto_generichash(message.data(), message.size(), data, bytes->size(), nullptr, 0);
    }

    // Two tag bytes, 8 of key id and 64 of signature. The tag tells a verifier which form was
    // signed: "Ed" for the file itself, "ED" for its digest.
    std::array<std::uint8_t, 74> blob{};
    std::memcpy(blob.data(), options.legacy ? "Ed" : "ED", 2);
    std::memcpy(blob.data() + 2, key.key_id.data(), 8);
    crypto_sign_detached(blob.data() + 10, nullptr, message.data(), message.size(), key.key.data());

    std::string comment = options.trusted_comment;
    if (comment.empty()) {
        auto now = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::system_clock::now().time_since_epoch());
        comment = "timestamp:" + std::to_string(now.count()) + "\tfile:" + file.filename().string();
    }
    // Checked after the default is filled in, because a file name can hold a line break too. A
    // second line would shift the global signature from the place where a reader looks for it.
    if (comment.find('\n') != std::string::npos)
        return std::unexpected("the trusted comment must be one line");
    // The signature followed by the comment, sized once and copied in (an insert after the
    // signature made g++ 12 see a write past the array at -O2).
    std::vector<unsigned char> global(blob.size() - 10 + comment.size());
    // Skips the 10 bytes of tag and key id: a 20-byte comment gives 64 + 20 = 84 signed bytes.
    std::memcpy(global.data(), blob.data() + 10, blob.size() - 10);
    std::memcpy(global.data() + blob.size() - 10, comment.data(), comment.size());
    std::array<std::uint8_t, 64> global_signature{};
    crypto_sign_detached(global_signature.data(), nullptr, global.data(), global.size(),
                         key.key.data());

    return "untrusted comment: signature from quorvinel secret key " +
           updater::key_id_text(key.key_id) + "\n" + updater::encode_base64(blob) +
           "\ntrusted comment: " + comment + "\n" + updater::encode_base64(global_signature) + "\n";
}

}  // namespace qv::config
