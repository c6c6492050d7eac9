#pragma once
// The updater: reads the release manifest from the configured https endpoint, offers the
// release when it is newer than the running program, downloads its package for this platform,
// verifies the package's minisign signature against the configured public key, and that the
// signature names the offered version and this platform, and installs it over the program's
// executable. No GTK here; the shell restarts the program afterwards.
//
// Threads: an Updater is a value; every method may be called from any thread and blocks for its
// network transfer. A stopped stop token, or a deadline that passes, ends a transfer within about
// a second.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "updater/https_client.h"
#include "updater/manifest.h"
#include "updater/minisign.h"

namespace qv::updater {

inline constexpr std::uint64_t kMaxManifestBytes = 1 << 20;
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t(512) << 20;

// What a check or an install answers when its deadline passes.
inline constexpr std::string_view kPastDeadline =
    "The update did not finish in time and was stopped.";

struct Settings {
    std::vector<std::string> endpoints;  // https addresses of the manifest, tried in order
    std::string pubkey;                  // standard base64 of a minisign public key file
    std::string ca_file;                 // PEM bundle trusted instead of the system's; may be empty
    std::string current_version;         // the running program's semantic version
    std::filesystem::path executable;    // the installed program, replaced by an install
    std::string platform{this_platform()};
    // How long install_update may take as a whole, from its check to the installed program.
    std::chrono::seconds install_time_limit{600};
};

// An offered release: newer than the running program, with a package for this platform.
struct Update {
    std::string version;
    std::optional<std::string> notes;
    std::optional<PublishTime> pub_date;
    std::string url;
    std::string signature;
};

// Called once per received chunk of the package, with its size in bytes.
using ChunkCallback = std::function<void(std::size_t chunk)>;

class Updater {
  public:
    // Fails with a text when the settings cannot work: "Updater does not have any endpoints
    // set." when there is no endpoint, or a text naming the bad endpoint, key or version.
    static std::expected<Updater, std::string> create(Settings settings);

    // The release the manifest offers, or none when it is not newer than the running program.
    std::expected<std::optional<Update>, std::string> check(std::stop_token stop = {},
                                                            Deadline deadline = kNoDeadline) const;

    // Removes the packages that killed installs left beside the executable, then downloads the
    // package (Accept "application/octet-stream") into a new file there, verifies its signature
    // and that the signature's trusted comment names `update.version` and the settings'
    // platform, and renames it over the executable. Every failure leaves the executable as it
    // was and deletes the download; a package that does not verify is never made executable. A
    // non-2xx answer fails with "Download request failed with status: {}", a passed deadline
    // with kPastDeadline.
    std::expected<void, std::string> download_and_install(const Update& update,
                                                          const ChunkCallback& on_chunk,
                                                          const std::function<void()>& on_done,
                                                          std::stop_token stop = {},
                                                          Deadline deadline = kNoDeadline) const;

    const Settings& settings() const { return settings_; }

  private:
    Updater(Settings settings, MinisignPublicKey key, SemVer current)
        : settings_(std::move(settings)), key_(key), current_(std::move(current)) {}

    std::expected<Release, std::string> fetch_manifest(const std::string& endpoint,
                                                       std::stop_token stop,
                                                       Deadline deadline) const;

    Settings settings_;
    MinisignPublicKey key_;
    SemVer current_;
};

}  // namespace qv::updater
