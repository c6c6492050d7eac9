#pragma once
// What the updater's tests share: a loopback HTTPS server with a test CA, a fresh minisign key
// pair, an "installed program" file in its own folder, and helpers that sign packages and publish
// a manifest offering them.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/json.h"
#include "temp_folder.h"
#include "tools/keygen/minisign_key.h"
#include "tools/keygen/minisign_sign.h"
#include "updater/base64.h"
#include "updater/https_test_server.h"
#include "updater/release_comment.h"
#include "updater/updater.h"

namespace qv::testing {

inline std::filesystem::path made_folder(const std::filesystem::path& path) {
    std::filesystem::create_directories(path);
    return path;
}

inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_text(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// Standard base64, as the manifest carries signatures.
inline std::string base64_text(const std::string& bytes) { return updater::encode_base64(bytes); }

// What a signature's trusted comment says the package is; the default is what
// UpdateFixture::manifest offers.
struct SignedAs {
    std::string version = "0.6.0";
    std::string target = std::string(updater::this_platform());
    bool legacy = false;
};

class UpdateFixture {
  public:
    UpdateFixture() {
        write_text(installed, kOldProgram);
        ::chmod(installed.c_str(), 0755);
    }

    static constexpr const char* kOldProgram = "#!/bin/sh\necho old program\n";
    static constexpr const char* kNewProgram = "#!/bin/sh\necho new program\n";

    TempFolder temp;
    HttpsTestServer server{made_folder(temp / "tls")};
    config::MinisignKeyPair key = config::generate_minisign_key_pair();
    std::filesystem::path installed = made_folder(temp / "install") / "quorvinel";

    updater::Settings settings() const {
        return {.endpoints = {server.url("/latest.json")},
                .pubkey = key.public_key_base64(),
                .ca_file = server.ca_file().string(),
                .current_version = "0.5.0",
                .executable = installed};
    }

    // The manifest's "signature" for `package` signed by `signer`, its trusted comment naming the
    // release the way scripts/release.sh has it named.
    std::string signature(const std::string& package, const config::MinisignKeyPair& signer,
                          const SignedAs& as = {}) {
        auto file = temp / "to-sign";
        write_text(file, package);
        auto text = config::sign_file(signer.secret_key_file(), file,
                                      {.legacy = as.legacy,
                                       .trusted_comment = updater::release_comment(
                                           1700000000, "package", as.version, as.target)});
        std::filesystem::remove(file);
        if (!text) throw std::runtime_error(text.error());
        return base64_text(*text);
    }
    std::string signature(const std::string& package, const SignedAs& as = {}) {
        return signature(package, key, as);
    }

    // A manifest with every key, offering `version` with the package at /package.
    Json manifest(const std::string& version, const std::string& signature_text) const {
        return Json{{"version", version},
                    {"notes", "Faster search"},
                    {"pub_date", "2025-06-30T23:59:58.250+02:00"},
                    {"platforms",
                     {{std::string(updater::this_platform()),
                       {{"url", server.url("/package")}, {"signature", signature_text}}}}}};
    }

    void publish(const Json& manifest, int package_status = 200,
                 const std::string& package = kNewProgram) {
        server.set("/latest.json", {200, manifest.dump()});
        server.set("/package", {package_status, package});
    }

    // The files in the install folder: the program alone, unless a download was left behind.
    std::size_t files_in_install_folder() const {
        auto entries = std::filesystem::directory_iterator(installed.parent_path());
        return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
    }
};

}  // namespace qv::testing
