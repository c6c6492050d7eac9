/*
 * Makes an Ed25519 key pair with a random key id and renders each half as a comment line followed
 * by the base64 of a packed blob. The order of the appends is the file format, so moving one makes
 * the key unreadable to minisign. The same key id goes into both blobs, which is how the two files
 * are matched.
 */
#include "config/keygen/minisign_key.h"

#include <sodium.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace qv::config {
namespace {

std::string base64(const std::uint8_t* data, std::size_t size) {
    // The macro counts the closing NUL: 42 bytes need 57 chars, 56 of text and the terminator that
    // ends the string built below.
    std::vector<char> text(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(text.data(), text.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
    return std::string(text.data());
}

std::string base64(const std::vector<std::uint8_t>& bytes) {
    return base64(bytes.data(), bytes.size());
}

void append(std::vector<std::uint8_t>& out, const auto& bytes) {
    out.insert(out.end(), std::begin(bytes), std::end(bytes));
}

}  // namespace

std::string MinisignKeyPair::public_key_file() const {
    // The key id is shown as the little-endian 64-bit number it is, in upper-case hex.
    char id[17];
    // Each call's NUL is overwritten by the next call's digits, and the last one lands in id[16].
    for (int i = 0; i < 8; ++i) std::snprintf(id + 2 * i, 3, "%02X", key_id[7 - i]);
    std::vector<std::uint8_t> blob{'E', 'd'};
    append(blob, key_id);
    append(blob, public_key);
    return std::string("untrusted comment: minisign public key: ") + id + "\n" + base64(blob) +
           "\n";
}

std::string MinisignKeyPair::public_key_base64() const {
    // The whole file text is encoded, comment line included, so the key inside is base64 twice
    // over.
    auto file = public_key_file();
    return base64(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
}

std::string MinisignKeyPair::secret_key_file() const {
    // Ed, no key derivation, BLAKE2b checksum; salt and limits unused without derivation.
    std::vector<std::uint8_t> blob{'E', 'd', 0, 0, 'B', '2'};
    blob.resize(blob.size() + 32 + 8 + 8, 0);
    append(blob, key_id);
    append(blob, secret_key);
    // The checksum covers the algorithm bytes, key id and secret key, but not the header's other
    // fields.
    std::vector<std::uint8_t> checked{'E', 'd'};
    append(checked, key_id);
    append(checked, secret_key);
    std::array<std::uint8_t, 32> checksum{};
    crypto_generichash(checksum.data(), checksum.size(), checked.data(), checked.size(), nullptr,
                       0);
    append(blob, checksum);
    sodium_memzero(checked.data(), checked.size());
    auto text = "untrusted comment: minisign secret key\n" + base64(blob) + "\n";
    sodium_memzero(blob.data(), blob.size());
    return text;
}

MinisignKeyPair generate_minisign_key_pair() {
    // A repeated call returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    MinisignKeyPair pair;
    crypto_sign_keypair(pair.public_key.data(), pair.secret_key.data());
    randombytes_buf(pair.key_id.data(), pair.key_id.size());
    return pair;
}

}  // namespace qv::config
