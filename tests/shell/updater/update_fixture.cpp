/*
 * Turns raw bytes into padded Base64 text with libsodium.
 */
#include "shell/updater/update_fixture.h"

#include <sodium.h>

#include <vector>

namespace qv::testing {

std::string base64_text(const std::string& bytes) {
    std::vector<char> text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating zero, so the string is built from the pointer to
    // leave it out.
    return std::string(text.data());
}

}  // namespace qv::testing
