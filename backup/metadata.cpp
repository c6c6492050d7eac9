/*
 * Gathers, writes and reads the facts kept in a snapshot's JSON sidecar. build_snapshot_metadata
 * collects them from the snapshot file and the live database, sidecar_text turns them into JSON,
 * and parse_sidecar reads that back strictly, stopping with a message when a check fails. The
 * order of kKeys is shared: key_index gives a name's position, read_field picks the field by that
 * position, and a sidecar written as an array uses the same positions.
 */
#include "backup/metadata.h"

#include <fmt/format.h>

#include <array>
#include <optional>

#include "backup/connection.h"
#include "backup/files.h"
#include "backup/sha256.h"
#include "base/json.h"
#include "base/json_found.h"
#include "base/json_reader.h"
#include "base/unicode.h"

namespace qv::backup {
namespace {

// The required keys, then the optional "sequence".
constexpr std::array<std::string_view, 6> kKeys = {"app_version", "schema_version", "created_at",
                                                   "size",        "sha256",         "sequence"};
// Positions below this must be present; a new required key has to go before "sequence", and
// read_field's cases have to move with it.
constexpr std::size_t kRequired = 5;

// The field values are checked one by one; the first failure wins.
std::optional<std::string> read_string(const Json& value, std::string& out) {
    if (!value.is_string()) return invalid_type(value, "a string");
    out = value.get<std::string>();
    return std::nullopt;
}

std::optional<std::string> read_u64(const Json& value, std::uint64_t& out) {
    if (value.is_number_unsigned()) {
        out = value.get<std::uint64_t>();
        return std::nullopt;
    }
    // Covers a signed value: -1 is refused with its number in the message, while a fraction or a
    // string falls through to the type error.
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v >= 0) {
            out = static_cast<std::uint64_t>(v);
            return std::nullopt;
        }
        return fmt::format("invalid value: integer `{}`, expected u64", v);
    }
    return invalid_type(value, "u64");
}

std::optional<std::string> read_field(std::size_t index, const Json& value, SnapshotMetadata& m) {
    switch (index) {
        case 0:
            return read_string(value, m.app_version);
        case 1:
            return read_u64(value, m.schema_version);
        case 2:
            return read_string(value, m.created_at);
        case 3:
            return read_u64(value, m.size);
        case 4:
            return read_string(value, m.sha256);
        default: {
            // Read into a local first, so m.sequence stays as it was on a failure. A key that is
            // present must hold a number: null is refused, not taken as absent.
            std::uint64_t sequence = 0;
            if (auto error = read_u64(value, sequence)) return error;
            m.sequence = sequence;
            return std::nullopt;
        }
    }
}

std::optional<std::size_t> key_index(std::string_view key) {
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (kKeys[i] == key) return i;
    }
    return std::nullopt;
}

BackupResult<SnapshotMetadata> fail(std::string message) {
    return std::unexpected(BackupError::own(std::move(message)));
}

// The user_version of the live database, 0 on any failure.
std::uint64_t read_schema_version(const std::filesystem::path& db_path) {
    auto conn = open_connection(db_path);
    if (!conn) return 0;
    auto prepared = sqlite::prepare(conn->get(), "PRAGMA user_version");
    if (!prepared) return 0;
    const Statement stmt = std::move(*prepared);
    if (sqlite3_step(stmt.get()) != SQLITE_ROW) return 0;
    if (sqlite3_column_type(stmt.get(), 0) != SQLITE_INTEGER) return 0;
    return static_cast<std::uint64_t>(sqlite3_column_int64(stmt.get(), 0));
}

}  // namespace

std::filesystem::path sidecar_path(const std::filesystem::path& snapshot) {
    std::filesystem::path sidecar = snapshot;
    // Swaps the last extension: "a.sqlite" gives "a.json".
    sidecar.replace_extension("json");
    return sidecar;
}

std::string sidecar_text(const SnapshotMetadata& m) {
    Json j = Json::object();
    j["app_version"] = m.app_version;
    j["schema_version"] = m.schema_version;
    j["created_at"] = m.created_at;
    j["size"] = m.size;
    j["sha256"] = m.sha256;
    // Left out when unset rather than written as null, which read_field would refuse.
    if (m.sequence) j["sequence"] = *m.sequence;
    return to_indented_json(j);
}

BackupResult<SnapshotMetadata> parse_sidecar(std::string_view text) {
    if (!is_utf8(text)) return fail("stream did not contain valid UTF-8");
    // The parser would skip a byte-order mark; the format has none.
    if (text.starts_with("\xEF\xBB\xBF")) return fail("expected value at line 1 column 1");

    // Any reading failure makes the sidecar unreadable: a NUL byte anywhere, a number past a
    // double's range.
    auto read = read_json_text(text);
    if (!read) return fail(std::move(read.error()));
    const Json& root = read->value;
    // A field of the format named twice; other members may hold what they like.
    std::optional<std::string> duplicate;
    // Only names at depth 1 that are in kKeys count. The finding is held back until the root is
    // known to be an object.
    for (const JsonFault& fault : read->faults) {
        if (fault.kind == JsonFault::Kind::RepeatedKey && fault.depth == 1 &&
            key_index(fault.written)) {
            duplicate = duplicate_field_text(fault.written);
            break;
        }
    }

    SnapshotMetadata m;
    if (root.is_array()) {
        // Elements are read before the length is checked, so a bad value is reported ahead of a
        // wrong count. Five good elements leave the sequence empty, six set it, and a seventh
        // fails with "invalid length 7".
        for (std::size_t i = 0; i < root.size() && i < kKeys.size(); ++i) {
            if (auto error = read_field(i, root[i], m)) return fail(std::move(*error));
        }
        if (root.size() < kRequired) {
            return fail(
                fmt::format("invalid length {}, expected struct SnapshotMetadata with 5 elements",
                            root.size()));
        }
        if (root.size() > kKeys.size()) {
            return fail(
                fmt::format("invalid length {}, expected fewer elements in array", root.size()));
        }
        return m;
    }
    if (!root.is_object()) return fail(invalid_type(root, "struct SnapshotMetadata"));
    if (duplicate) return fail(std::move(*duplicate));
    std::array<bool, kKeys.size()> seen{};
    for (const auto& [key, value] : root.items()) {
        // Unknown keys are passed over, so a sidecar with extra members still reads.
        if (const auto i = key_index(key)) {
            if (auto error = read_field(*i, value, m)) return fail(std::move(*error));
            seen[*i] = true;
        }
    }
    // Goes in kKeys order, so with both "size" and "sha256" missing the message names "size".
    for (std::size_t i = 0; i < kRequired; ++i) {
        if (!seen[i]) return fail(fmt::format("missing field `{}`", kKeys[i]));
    }
    return m;
}

BackupResult<SnapshotMetadata> build_snapshot_metadata(const std::filesystem::path& db_path,
                                                       const std::filesystem::path& snapshot) {
    // The digest is taken before the size is read, yet if both fail the size error is returned, as
    // the other overload checks it first.
    return build_snapshot_metadata(db_path, snapshot, sha256_file(snapshot));
}

// Takes the digest as a result, so a caller that already has one spares reading the snapshot
// again. The sequence is left unset here.
BackupResult<SnapshotMetadata> build_snapshot_metadata(const std::filesystem::path& db_path,
                                                       const std::filesystem::path& snapshot,
                                                       BackupResult<std::string> digest) {
    SnapshotMetadata m;
    auto size = file_length(snapshot);
    if (!size) return std::unexpected(std::move(size.error()));
    m.size = *size;
    if (!digest) return std::unexpected(std::move(digest.error()));
    m.sha256 = std::move(*digest);
    m.created_at = to_trimmed_json_time_text(now_utc());
    // The version comes from the live database, not from the snapshot, and failing to read it does
    // not fail the call.
    m.schema_version = read_schema_version(db_path);
    m.app_version = std::string(kMetadataAppVersion);
    return m;
}

}  // namespace qv::backup
