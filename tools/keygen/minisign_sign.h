#pragma once
// Signing a file in the minisign format with an unencrypted minisign secret key file (the form
// qv_minisign_keygen writes): the prehashed form (BLAKE2b-512 of the file) or the legacy form,
// with a trusted comment bound by the global signature.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::config {

struct SignOptions {
    bool legacy = false;               // sign the file itself instead of its BLAKE2b-512 digest
    std::string trusted_comment = {};  // one line; empty: "timestamp:{seconds}\tfile:{name}"
};

// The public half of an unencrypted minisign secret key file, in the updater's "pubkey" form
// (standard base64 of the public key file), or why the key cannot be read.
std::expected<std::string, std::string> public_key_of(std::string_view secret_key_file);

// The .minisig file text for `file`, or why it cannot be made (unreadable or encrypted key, a
// checksum that does not match, an unreadable file).
std::expected<std::string, std::string> sign_file(std::string_view secret_key_file,
                                                  const std::filesystem::path& file,
                                                  const SignOptions& options = {});

}  // namespace qv::config
