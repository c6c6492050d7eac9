/*
 * Turns Ed25519 key material into minisign's text forms. A pair is generated with libsodium, then
 * each text is made by appending fields to a byte blob in a fixed order, encoding it and putting a
 * comment line in front. The one-line public form encodes the whole public key text again, so its
 * key bytes are base64 twice over.
 */
#include "tools/keygen/minisign_key.h"

#include <sodium.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "updater/base64.h"
#include "updater/minisign.h"

namespace qv::config {
namespace {

void append(std::vector<std::uint8_t>& out, const auto& bytes) {
    out.insert(out.end(), std::begin(bytes), std::end(bytes));
}

}  // namespace

std::string MinisignKeyPair::public_key_file() const {
    std::vector<std::uint8_t> blob{'E', 'd'};
    append(blob, key_id);
    append(blob, public_key);
    return "untrusted comment: minisign public key: " + updater::key_id_text(key_id) + "\n" +
           updater::encode_base64(blob) + "\n";
}

std::string MinisignKeyPair::public_key_base64() const {
    // 114 bytes are 38 groups of three, giving 38 * 4 = 152 characters with no padding.
    auto file = public_key_file();
    return updater::encode_base64(file);
}

std::string MinisignKeyPair::secret_key_file() const {
    // Ed, no key derivation, BLAKE2b checksum; salt and limits unused without derivation.
    std::vector<std::uint8_t> blob{'E', 'd', 0, 0, 'B', '2'};
    // These 48 zero bytes follow 6 tag bytes, so the key id lands at offset 54, where
    // read_secret_key expects it.
    blob.resize(blob.size() + 32 + 8 + 8, 0);
    append(blob, key_id);
    append(blob, secret_key);
    // The checksum covers 2 + 8 + 64 = 74 bytes; the zeroed fields are outside it.
    std::vector<std::uint8_t> checked{'E', 'd'};
    append(checked, key_id);
    append(checked, secret_key);
    std::array<std::uint8_t, 32> checksum{};
    crypto_generichash(checksum.data(), checksum.size(), checked.data(), checked.size(), nullptr,
                       0);
    append(blob, checksum);
    sodium_memzero(checked.data(), checked.size());
    auto text = "untrusted comment: minisign secret key\n" + updater::encode_base64(blob) + "\n";
    sodium_memzero(blob.data(), blob.size());
    return text;
}

MinisignKeyPair generate_minisign_key_pair() {
    // A repeated sodium_init returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    MinisignKeyPair pair;
    crypto_sign_keypair(pair.public_key.data(), pair.secret_key.data());
    randombytes_buf(pair.key_id.data(), pair.key_id.size());
    return pair;
}

}  // namespace qv::config
