#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/db/migration.h"
#include "base/debug_text.h"
#include "base/log.h"
#include "base/sqlite/online_copy.h"
#include "base/whole_file.h"

namespace qv::db {
namespace {

// Closes the descriptor on every way out.
struct OwnedFd {
    int fd;
    ~OwnedFd() { ::close(fd); }
};

DbError cannot(std::string_view what, const std::filesystem::path& path, int error_number) {
    return DbError::sqlite(SQLITE_CANTOPEN, fmt::format("cannot {} {}: {}", what, path.string(),
                                                        std::strerror(error_number)));
}

// `created` tells whether the file under `destination` is this copy's own.
std::expected<void, DbError> write_copy(Database& db, const std::filesystem::path& destination,
                                        bool& created) {
    // What SQLite keeps beside a file goes with it; one left from an earlier copy would be read
    // into the new file (a journal is rolled back into it).
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const auto side = destination.native() + suffix;
        if (::unlink(side.c_str()) != 0 && errno != ENOENT) {
            return std::unexpected(cannot("remove", side, errno));
        }
    }
    auto made_fd = create_afresh(destination);
    if (!made_fd) {
        return std::unexpected(cannot("create", destination, made_fd.error().error_number));
    }
    created = true;
    const OwnedFd file{*made_fd};
    struct stat made {};
    if (::fstat(file.fd, &made) != 0) return std::unexpected(cannot("create", destination, errno));
    {
        // The file just made, never a link that took its name since.
        auto target = Database::open(
            destination, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW);
        if (!target) return std::unexpected(std::move(target.error()));
        // A copy that does not finish is removed, so it needs no journal; it is flushed below.
        if (auto set = target->execute_batch("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
            !set) {
            return set;
        }
        auto copied = sqlite::copy_database(db.handle(), target->handle());
        if (!copied) return std::unexpected(DbError::from_sqlite(std::move(copied.error())));
    }
    struct stat named {};
    if (::lstat(destination.c_str(), &named) != 0 || named.st_ino != made.st_ino ||
        named.st_dev != made.st_dev) {
        return std::unexpected(DbError::sqlite(
            SQLITE_CANTOPEN,
            fmt::format("{} was replaced while it was written", destination.string())));
    }
    if (::fsync(file.fd) != 0) return std::unexpected(cannot("flush", destination, errno));
    sync_folder(destination.parent_path());
    return {};
}

}  // namespace

std::expected<void, DbError> write_pre_migration_snapshot(
    Database& db, const std::filesystem::path& destination) {
    bool created = false;
    auto written = write_copy(db, destination, created);
    if (!written) {
        // An unfinished copy is no safety copy.
        if (created) ::unlink(destination.c_str());
        return written;
    }
    log::info("Pre-migration snapshot written to {}", debug_quote(destination.string()));
    return {};
}

}  // namespace qv::db
