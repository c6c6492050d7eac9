/*
 * Hashes the text with XXH3; zero padding keeps both halves, high first, at 16 digits.
 */
#include "shell/reply_tag.h"

#include <fmt/format.h>
#include <xxhash.h>

namespace qv::shell {

std::string reply_tag(std::string_view json_text) {
    const XXH128_hash_t hash = XXH3_128bits(json_text.data(), json_text.size());
    return fmt::format("{:016x}{:016x}", hash.high64, hash.low64);
}

}  // namespace qv::shell
