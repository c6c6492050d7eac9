/*
 * Checks generated key pairs from both sides: the public text is read back with parse_pubkey and
 * used to verify a signature, and the secret key file is decoded and compared field by field.
 */
#include "tools/keygen/minisign_key.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "config/minisign_pubkey.h"

namespace qv::config {
namespace {

TEST(MinisignKey, PublicFormReadsBackToAKeyThatVerifiesTheSecretsSignatures) {
    auto pair = generate_minisign_key_pair();
    std::string why;
    auto parsed = test::parse_pubkey(pair.public_key_base64(), why);
    ASSERT_TRUE(parsed) << why;
    EXPECT_EQ(parsed->key_id, pair.key_id);

    const std::string message = "quorvinel-0.5.1.tar.gz";
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), pair.secret_key.data());
    // Verifies with the key that was read back, not the generated one, so a fault in either the
    // writing or the reading shows; 0 means the signature is valid.
    EXPECT_EQ(crypto_sign_verify_detached(signature,
                                          reinterpret_cast<const unsigned char*>(message.data()),
                                          message.size(), parsed->key.data()),
              0);
}

TEST(MinisignKey, SecretFileHoldsTheKeyWithItsChecksum) {
    auto pair = generate_minisign_key_pair();
    auto file = pair.secret_key_file();
    ASSERT_TRUE(file.starts_with("untrusted comment: "));
    auto line = file.substr(file.find('\n') + 1);
    // The final line break has to go: with no characters to ignore, the decoder rejects it.
    line.pop_back();
    std::vector<unsigned char> blob(line.size());
    std::size_t size = 0;
    ASSERT_EQ(sodium_base642bin(blob.data(), blob.size(), line.data(), line.size(), nullptr, &size,
                                nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    ASSERT_EQ(size, 158u);
    // The explicit length keeps the two NUL bytes, which would otherwise end the string after
    // "Ed".
    EXPECT_EQ(std::string(blob.begin(), blob.begin() + 6), std::string("Ed\0\0B2", 6));
    const unsigned char* id = &blob[54];
    const unsigned char* sk = &blob[62];
    EXPECT_TRUE(std::equal(id, id + 8, pair.key_id.begin()));
    EXPECT_TRUE(std::equal(sk, sk + 64, pair.secret_key.begin()));
    std::vector<unsigned char> checked{'E', 'd'};
    // The id (54 to 61) and the key (62 to 125) lie side by side, so one range copies both; the
    // checksum covers 2 + 8 + 64 = 74 bytes.
    checked.insert(checked.end(), id, sk + 64);
    unsigned char checksum[32];
    crypto_generichash(checksum, 32, checked.data(), checked.size(), nullptr, 0);
    EXPECT_TRUE(std::equal(checksum, checksum + 32, &blob[126]));
}

}  // namespace
}  // namespace qv::config
