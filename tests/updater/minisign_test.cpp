/*
 * Signs a small package file with freshly generated minisign keys and checks that the updater's
 * parser and verifier accept it or refuse it with the expected message. The fixture holds one key
 * pair and one package path in a temporary folder; a test writes the package, signs it through
 * signature_file and hands the text to verify, which wraps it in base64 before parsing. Signing
 * and verifying are both given the path rather than the bytes, so a test can rewrite the file
 * between the two steps to make a signature stale.
 */
#include "updater/minisign.h"

#include <gtest/gtest.h>

#include "updater/update_fixture.h"

namespace qv::updater {
namespace {

using qv::testing::base64_text;
using qv::testing::read_text;
using qv::testing::write_text;

class MinisignTest : public ::testing::Test {
  protected:
    qv::testing::TempFolder temp;
    config::MinisignKeyPair key = config::generate_minisign_key_pair();
    // Built from temp, so temp has to stay declared above it: members are initialised in
    // declaration order.
    std::filesystem::path package = temp / "package";

    MinisignPublicKey public_key() { return *parse_minisign_public_key(key.public_key_base64()); }

    std::string signature_file(const config::MinisignKeyPair& signer, bool legacy) {
        auto text = config::sign_file(signer.secret_key_file(), package, {.legacy = legacy});
        // The streamed operand is evaluated only when the expectation fails, so error() is not
        // read from a result that holds a value.
        EXPECT_TRUE(text) << text.error();
        return *text;
    }

    // Parse errors and verification errors come back through the same channel, so a caller can
    // compare one string whichever step refused.
    std::expected<void, std::string> verify(const std::string& signature_file_text) {
        auto signature = parse_minisign_signature(base64_text(signature_file_text));
        if (!signature) return std::unexpected(signature.error());
        return verify_minisign_file(public_key(), *signature, package);
    }
};

TEST_F(MinisignTest, BothSignatureFormsVerify) {
    write_text(package, std::string(200'000, 'x') + "tail");
    for (bool legacy : {false, true}) {
        auto text = signature_file(key, legacy);
        auto parsed = parse_minisign_signature(base64_text(text));
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->prehashed, !legacy);
        EXPECT_EQ(parsed->key_id, public_key().key_id);
        auto verified = verify(text);
        EXPECT_TRUE(verified) << (verified ? "" : verified.error());
    }
}

TEST_F(MinisignTest, ASignatureThatDoesNotFitTheKeyOrTheBytesFails) {
    write_text(package, "the package");
    auto other = config::generate_minisign_key_pair();
    auto other_id = key_id_text(other.key_id);
    auto our_id = key_id_text(key.key_id);

    // Another key with our key id: the id matches, the signature does not.
    auto impostor = other;
    impostor.key_id = key.key_id;

    struct Case {
        const char* name;
        // A function, not a string, because the signing has to wait until the loop has put the
        // original package bytes back.
        std::function<std::string()> signature;
        std::function<void()> after_signing;
        std::string error;
    };
    const std::string mismatch = "The update package's signature does not match its contents.";
    const Case cases[] = {
        {"another key", [&] { return signature_file(other, false); }, [] {},
         "The update package was signed with another key (key id " + other_id + ", expected " +
             our_id + ")."},
        {"another key with our id", [&] { return signature_file(impostor, false); }, [] {},
         mismatch},
        {"bytes changed after signing (prehashed)", [&] { return signature_file(key, false); },
         [&] { write_text(package, "the packagE"); }, mismatch},
        {"bytes changed after signing (legacy)", [&] { return signature_file(key, true); },
         [&] { write_text(package, "the package!"); }, mismatch},
        {"trusted comment changed",
         [&] {
             auto text = signature_file(key, false);
             // The leading newline keeps the search from matching inside "untrusted comment: " on
             // the first line. The searched text is 18 characters long, so the insertion point is
             // the first character of the comment itself and the line layout stays parseable.
             auto at = text.find("\ntrusted comment: ") + 18;
             text.insert(at, "x");
             return text;
         },
         [] {}, "The update package's trusted comment does not match its signature."},
    };
    for (const auto& c : cases) {
        // Undoes what the previous case's after_signing wrote, so that every case signs the same
        // bytes.
        write_text(package, "the package");
        auto text = c.signature();
        c.after_signing();
        auto verified = verify(text);
        ASSERT_FALSE(verified) << c.name;
        EXPECT_EQ(verified.error(), c.error) << c.name;
    }
}

TEST_F(MinisignTest, MalformedKeysAndSignaturesAreRefusedByName) {
    EXPECT_TRUE(parse_minisign_public_key(key.public_key_base64()));
    for (std::string bad : {std::string("not base64!"), base64_text("one line only\n"),
                            base64_text("untrusted comment: x\nAAAA\n")}) {
        auto parsed = parse_minisign_public_key(bad);
        ASSERT_FALSE(parsed) << bad;
        EXPECT_TRUE(
            parsed.error().starts_with("The updater's public key is not a minisign public key: "))
            << parsed.error();
    }
    write_text(package, "p");
    auto good = signature_file(key, false);
    // The search starts at size - 2 to step over the final newline. With "a\nb\n", rfind from
    // index 2 finds index 1, and the first two characters, "a\n", remain.
    auto lines_without_last = good.substr(0, good.rfind('\n', good.size() - 2) + 1);
    auto wrong_algorithm = good;
    // Three characters replace three, so the line keeps its length and still decodes as base64.
    wrong_algorithm.replace(good.find('\n') + 1, 3, "RXX");  // "RUR" is base64 of "ED"
    for (std::string bad :
         {std::string("%%%"), base64_text(lines_without_last), base64_text(wrong_algorithm)}) {
        auto parsed = parse_minisign_signature(bad);
        ASSERT_FALSE(parsed);
        EXPECT_TRUE(
            parsed.error().starts_with("The update's signature is not a minisign signature: "))
            << parsed.error();
    }
}

}  // namespace
}  // namespace qv::updater
