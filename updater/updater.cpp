/*
 * Carries an update from the manifest to the installed program. Creation validates the settings
 * and keeps the parsed key and version, which the later steps use without parsing them again. A
 * check asks the endpoints in turn and yields an offer; the caller hands that offer to the install
 * step, which downloads, verifies and only then replaces the executable. The methods after
 * creation are const and keep no progress in the object, so an install depends on the offer it is
 * given and not on an earlier check.
 */
#include "updater/updater.h"

#include <fmt/format.h>

#include "updater/package_file.h"
#include "updater/release_comment.h"

namespace qv::updater {
namespace {

std::string user_agent(const Settings& settings) { return "quorvinel/" + settings.current_version; }

}  // namespace

// Every endpoint is tested, not just the first, so a bad fallback address fails here and not on
// the day it is needed. An empty list is refused as well, which means a check has at least one
// endpoint to ask.
std::expected<Updater, std::string> Updater::create(Settings settings) {
    if (settings.endpoints.empty())
        return std::unexpected("Updater does not have any endpoints set.");
    for (const auto& endpoint : settings.endpoints) {
        if (!is_https_url(endpoint)) {
            return std::unexpected(
                fmt::format("The update endpoint {} is not an https address.", endpoint));
        }
    }
    auto key = parse_minisign_public_key(settings.pubkey);
    if (!key) return std::unexpected(std::move(key.error()));
    auto current = parse_semver(settings.current_version);
    if (!current) {
        return std::unexpected(fmt::format("The program's version {} is not a semantic version.",
                                           settings.current_version));
    }
    return Updater(std::move(settings), *key, std::move(*current));
}

// Collects the whole answer in memory before parsing it, with kMaxManifestBytes passed as the
// request's limit. Errors are reported in a fixed order: a passed deadline, then an HTTP status,
// then the client's own text.
std::expected<Release, std::string> Updater::fetch_manifest(const std::string& endpoint,
                                                            std::stop_token stop,
                                                            Deadline deadline) const {
    std::string body;
    HttpsRequest request{.url = endpoint,
                         .accept = "application/json",
                         .ca_file = settings_.ca_file,
                         .max_bytes = kMaxManifestBytes,
                         .user_agent = user_agent(settings_),
                         .stop = std::move(stop),
                         .deadline = deadline};
    auto fetched = https_get(request, [&body](std::string_view chunk) {
        body.append(chunk);
        return true;
    });
    if (!fetched) {
        if (fetched.error().past_deadline) return std::unexpected(std::string(kPastDeadline));
        if (fetched.error().status) {
            return std::unexpected(fmt::format("Update manifest request failed with status: {}",
                                               *fetched.error().status));
        }
        return std::unexpected(fetched.error().text);
    }
    return parse_manifest(body, settings_.platform);
}

// The first endpoint whose manifest can be fetched and parsed decides the answer, even when that
// answer is "no update" or an error about the platform. Later endpoints are asked only after a
// failed fetch or parse.
std::expected<std::optional<Update>, std::string> Updater::check(std::stop_token stop,
                                                                 Deadline deadline) const {
    std::string last_error;
    for (const auto& endpoint : settings_.endpoints) {
        // The token is copied because each attempt needs it. The deadline is one point shared by
        // all attempts, so a slow first endpoint leaves less time for the next.
        auto release = fetch_manifest(endpoint, stop, deadline);
        if (!release) {
            last_error = std::move(release.error());
            continue;
        }
        // Equal precedence counts as not newer: with 1.2.0 running, neither 1.1.9 nor 1.2.0+5 is
        // offered.
        if (compare_precedence(release->semver, current_) <= 0) return std::optional<Update>();
        // Tested after the version, so a manifest that lacks this platform is an error only when
        // its release is newer.
        if (!release->url) {
            return std::unexpected(
                fmt::format("The update manifest offers {} but no package for {}.",
                            release->version, settings_.platform));
        }
        return std::optional<Update>(Update{.version = std::move(release->version),
                                            .notes = std::move(release->notes),
                                            .pub_date = release->pub_date,
                                            .url = std::move(*release->url),
                                            .signature = std::move(*release->signature)});
    }
    // Reached when every endpoint failed; only the last one's error is reported.
    return std::unexpected(std::move(last_error));
}

std::expected<void, std::string> Updater::download_and_install(const Update& update,
                                                               const ChunkCallback& on_chunk,
                                                               const std::function<void()>& on_done,
                                                               std::stop_token stop,
                                                               Deadline deadline) const {
    // Read before anything is fetched: a signature that cannot be checked fails here.
    auto signature = parse_minisign_signature(update.signature);
    if (!signature) return std::unexpected(std::move(signature.error()));
    remove_dead_packages(settings_.executable);
    // The file lies in the executable's directory so that the final step can be a rename, which
    // does not work across file systems.
    auto package = PackageFile::create_beside(settings_.executable);
    if (!package) return std::unexpected(std::move(package.error()));

    HttpsRequest request{.url = update.url,
                         .accept = "application/octet-stream",
                         .ca_file = settings_.ca_file,
                         .max_bytes = kMaxPackageBytes,
                         .user_agent = user_agent(settings_),
                         .stop = std::move(stop),
                         .deadline = deadline};
    auto fetched = https_get(request, [&](std::string_view chunk) {
        // A chunk is reported only after it has been written, so a failed write does not count as
        // progress.
        if (!package->write(chunk)) return false;
        // Both callbacks may be empty; calling an empty std::function would throw.
        if (on_chunk) on_chunk(chunk.size());
        return true;
    });
    if (!fetched) {
        if (fetched.error().past_deadline) return std::unexpected(std::string(kPastDeadline));
        if (fetched.error().status) {
            return std::unexpected(
                fmt::format("Download request failed with status: {}", *fetched.error().status));
        }
        if (fetched.error().too_large) {
            // The shift turns bytes into MiB: 512 << 20 bytes prints as 512.
            return std::unexpected(
                fmt::format("The update package is larger than {} MiB.", kMaxPackageBytes >> 20));
        }
        return std::unexpected(fetched.error().text);
    }
    // Signals the end of the transfer, not of the install: the checks and the replacement below
    // can still fail.
    if (on_done) on_done();

    // Reads the package back from its path, so the bytes checked are those that were stored, not
    // the chunks as they arrived.
    auto verified = verify_minisign_file(key_, *signature, package->path());
    if (!verified) return std::unexpected(std::move(verified.error()));
    // The signature is sound, so its comment is the release key's word on what this package is;
    // a package signed for another release is not taken as this one.
    auto named =
        check_release_comment(signature->trusted_comment, update.version, settings_.platform);
    if (!named) return std::unexpected(std::move(named.error()));
    // Must stay last: up to here the executable is untouched, and both checks have passed.
    return package->install_over(settings_.executable);
}

}  // namespace qv::updater
