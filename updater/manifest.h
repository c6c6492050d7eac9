#pragma once
// The release manifest: one JSON object with the release's "version", optional "notes" and
// "pub_date", and under "platforms" one entry per platform ("linux-x86_64", ...) holding the
// package's https "url" and its minisign "signature" (standard base64 of the .minisig file).
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "updater/publish_time.h"
#include "updater/semver.h"

namespace qv::updater {

struct Release {
    std::string version;  // as written
    SemVer semver;
    std::optional<std::string> notes;
    std::optional<PublishTime> pub_date;
    std::optional<std::string> url;        // of `platform`'s package, when the manifest has one
    std::optional<std::string> signature;  // the same
};

// Reads `text`; a failure names the key that is wrong. A platform entry, when present, must be
// complete and its address https.
std::expected<Release, std::string> parse_manifest(std::string_view text,
                                                   std::string_view platform);

// The platform key of this build, such as "linux-x86_64".
std::string_view this_platform();

}  // namespace qv::updater
