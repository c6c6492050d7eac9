// qv_minisign_sign SECRET_KEY_FILE FILE [--legacy] [--comment TEXT | --release VERSION TARGET]
// [--expect-pubkey BASE64]: writes FILE.minisig, the minisign signature of FILE (prehashed unless
// --legacy), and prints the standard base64 of that signature file on standard output: the form
// the update manifest's "signature" holds. --release makes the trusted comment name the release
// (VERSION for TARGET, such as linux-x86_64), which the updater requires of a package. With
// --expect-pubkey it refuses a secret key whose public half is not BASE64 (the program's
// QV_UPDATER_PUBKEY), so no release goes out that the program would refuse.
#include <sodium.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "tools/keygen/minisign_sign.h"
#include "updater/base64.h"
#include "updater/release_comment.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: qv_minisign_sign SECRET_KEY_FILE FILE [--legacy] [--comment TEXT | "
                     "--release VERSION TARGET] [--expect-pubkey BASE64]\n";
        return 2;
    }
    qv::config::SignOptions options;
    std::string expected_pubkey;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--legacy") == 0) {
            options.legacy = true;
        } else if (std::strcmp(argv[i], "--comment") == 0 && i + 1 < argc) {
            options.trusted_comment = argv[++i];
        } else if (std::strcmp(argv[i], "--release") == 0 && i + 2 < argc) {
            auto now = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::system_clock::now().time_since_epoch());
            options.trusted_comment = qv::updater::release_comment(
                now.count(), std::filesystem::path(argv[2]).filename().string(), argv[i + 1],
                argv[i + 2]);
            i += 2;
        } else if (std::strcmp(argv[i], "--expect-pubkey") == 0 && i + 1 < argc) {
            expected_pubkey = argv[++i];
        } else {
            std::cerr << "qv_minisign_sign: unknown argument " << argv[i] << '\n';
            return 2;
        }
    }
    std::ifstream key_in(argv[1], std::ios::binary);
    if (!key_in) {
        std::cerr << "qv_minisign_sign: cannot read " << argv[1] << '\n';
        return 1;
    }
    std::string key((std::istreambuf_iterator<char>(key_in)), std::istreambuf_iterator<char>());
    if (!expected_pubkey.empty()) {
        auto pubkey = qv::config::public_key_of(key);
        if (!pubkey || *pubkey != expected_pubkey) {
            sodium_memzero(key.data(), key.size());
            std::cerr << "qv_minisign_sign: "
                      << (pubkey ? "the secret key does not belong to the expected public key"
                                 : pubkey.error())
                      << '\n';
            return 1;
        }
    }
    auto signature = qv::config::sign_file(key, argv[2], options);
    sodium_memzero(key.data(), key.size());
    if (!signature) {
        std::cerr << "qv_minisign_sign: " << signature.error() << '\n';
        return 1;
    }
    std::string out_path = std::string(argv[2]) + ".minisig";
    std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
    out << *signature;
    if (!out.flush()) {
        std::cerr << "qv_minisign_sign: cannot write " << out_path << '\n';
        return 1;
    }
    std::cout << qv::updater::encode_base64(*signature) << '\n';
    return 0;
}
