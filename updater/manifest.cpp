/*
 * Turns the text of an update manifest into a Release for one platform. parse_manifest works from
 * the outside in: JSON syntax, the required version, the optional notes and date, then the
 * platform's entry. The first problem ends the parse with a message built by invalid. A manifest
 * without an entry for the platform is still a success, with url and signature left empty, so
 * callers must test for them.
 */
#include "updater/manifest.h"

#include <fmt/format.h>

#include "base/json.h"
#include "updater/https_client.h"

namespace qv::updater {
namespace {

std::unexpected<std::string> invalid(std::string_view why) {
    return std::unexpected(fmt::format("The update manifest is not valid: {}.", why));
}

// A member that is absent or null gives none; any other kind but a string is an error.
std::expected<std::optional<std::string>, std::string> optional_text(const Json& object,
                                                                     const char* key) {
    // The result has two layers: the outer one says whether the member was acceptable, the inner
    // one whether it was there. Callers unwrap them in that order.
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::optional<std::string>();
    if (!it->is_string()) return invalid(fmt::format("\"{}\" is not a string", key));
    return std::optional<std::string>(it->get<std::string>());
}

}  // namespace

std::string_view this_platform() {
#if defined(_WIN32) && defined(__x86_64__)
    return "windows-x86_64";
#elif defined(__linux__) && defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
    return "linux-aarch64";
#else
    // On such a build parse_manifest finds a package only if the manifest has a key with this very
    // name.
    return "unknown";
#endif
}

std::expected<Release, std::string> parse_manifest(std::string_view text,
                                                   std::string_view platform) {
    Json manifest;
    // Only the parse needs the handler: each later get<std::string>() follows an is_string() test,
    // so a wrong type becomes a message instead of an exception.
    try {
        manifest = Json::parse(text);
    } catch (const std::exception&) {
        return invalid("it is not JSON");
    }
    if (!manifest.is_object()) return invalid("it is not a JSON object");

    Release release;
    auto version = manifest.find("version");
    if (version == manifest.end() || !version->is_string())
        return invalid("\"version\" is missing or not a string");
    release.version = version->get<std::string>();
    auto semver = parse_semver(release.version);
    if (!semver)
        return invalid(fmt::format("\"version\" {} is not a semantic version", release.version));
    release.semver = std::move(*semver);

    auto notes = optional_text(manifest, "notes");
    if (!notes) return std::unexpected(std::move(notes.error()));
    release.notes = std::move(*notes);
    auto pub_date = optional_text(manifest, "pub_date");
    if (!pub_date) return std::unexpected(std::move(pub_date.error()));
    if (*pub_date) {
        // A date that is present but unreadable fails the whole manifest; it is not treated as
        // absent.
        release.pub_date = parse_publish_time(**pub_date);
        if (!release.pub_date)
            return invalid(fmt::format("\"pub_date\" {} is not an RFC 3339 date-time", **pub_date));
    }

    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || platforms->is_null()) return release;
    if (!platforms->is_object()) return invalid("\"platforms\" is not an object");
    auto entry = platforms->find(std::string(platform));
    // Only a missing key counts as "no package". An entry that is null goes on to the next test
    // and is an error.
    if (entry == platforms->end()) return release;
    if (!entry->is_object())
        return invalid(fmt::format("the entry for {} is not an object", platform));
    auto url = entry->find("url");
    auto signature = entry->find("signature");
    if (url == entry->end() || !url->is_string())
        return invalid(fmt::format("the entry for {} has no \"url\"", platform));
    if (signature == entry->end() || !signature->is_string())
        return invalid(fmt::format("the entry for {} has no \"signature\"", platform));
    // Tested while parsing so that a wrong address is reported as a manifest error, before a
    // download is tried.
    if (!is_https_url(url->get<std::string>()))
        return invalid(fmt::format("the package address {} is not https", url->get<std::string>()));
    // Both are set together after every check has passed, so a Release with a url also has a
    // signature.
    release.url = url->get<std::string>();
    release.signature = signature->get<std::string>();
    return release;
}

}  // namespace qv::updater
