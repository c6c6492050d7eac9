/*
 * Decodes a public key given as base64 of its whole two-line text, checking each layer's size
 * before the next reads it, and gives the reason when a check fails.
 */
#include "config/minisign_pubkey.h"

#include <sodium.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "updater/base64.h"

namespace qv::config::test {

std::optional<PublicKey> parse_pubkey(std::string_view base64, std::string& why) {
    if (base64.size() != 152) return why = "not 152 characters", std::nullopt;
    auto file = updater::decode_base64(base64);
    if (!file || file->size() != 114) return why = "not base64 of 114 bytes", std::nullopt;
    std::string text(file->begin(), file->end());
    auto nl = text.find('\n');
    // 114 bytes are two lines of 56 characters, each with its line break; no third break may
    // occur.
    if (nl != 56 || text.back() != '\n' || text.find('\n', nl + 1) != text.size() - 1)
        return why = "not two lines of 56 characters", std::nullopt;
    std::string comment = text.substr(0, 56), line = text.substr(57, 56);
    if (!comment.starts_with("untrusted comment: ")) return why = "no comment", std::nullopt;
    auto blob = updater::decode_base64(line);
    if (!blob || blob->size() != 42 || (*blob)[0] != 'E' || (*blob)[1] != 'd')
        return why = "key line is not Ed + id + key", std::nullopt;
    PublicKey key;
    std::memcpy(key.key_id.data(), blob->data() + 2, 8);
    std::memcpy(key.key.data(), blob->data() + 10, 32);
    char id[17];
    // The id is printed from its last byte to its first: bytes 01 to 08 give "0807060504030201",
    // compared with the comment's last 16 characters.
    for (int i = 0; i < 8; ++i) std::snprintf(id + 2 * i, 3, "%02X", key.key_id[7 - i]);
    if (comment.substr(40) != id) return why = "comment does not end in the key id", std::nullopt;
    return key;
}

}  // namespace qv::config::test
