/*
 * Turns fresh random bytes from libsodium into hex text.
 */
#include "shell/gtk/random_hex.h"

#include <sodium.h>

#include <cstdlib>
#include <vector>

namespace qv::shell::gtk {

std::string random_hex(std::size_t bytes) {
    if (sodium_init() < 0) std::abort();
    std::vector<unsigned char> random(bytes);
    randombytes_buf(random.data(), random.size());
    // sodium_bin2hex also writes a closing NUL: 16 bytes need 33 characters, cut to 32.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
    hex.pop_back();
    return hex;
}

}  // namespace qv::shell::gtk
