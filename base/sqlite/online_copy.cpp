#include "base/sqlite/online_copy.h"

#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/prctl.h>

#include <chrono>
#include <optional>
#include <thread>

namespace qv::sqlite {
namespace {

constexpr int kPagesPerStep = 256;
constexpr auto kPauseBetweenSteps = std::chrono::milliseconds(1);
// Restarts taken in steps of kPagesPerStep before the rest is copied in one step.
constexpr int kRestartsBeforeOneStep = 2;

// While it lives, the calling thread's sleeps end when they are due: the kernel's default slack
// of 50 microseconds would lengthen every pause by a twentieth.
class PunctualSleeps {
  public:
    PunctualSleeps() : saved_(::prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0)) {
        if (saved_ > 0) ::prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
    }
    ~PunctualSleeps() {
        if (saved_ > 0) ::prctl(PR_SET_TIMERSLACK, saved_, 0, 0, 0);
    }
    PunctualSleeps(const PunctualSleeps&) = delete;
    PunctualSleeps& operator=(const PunctualSleeps&) = delete;

  private:
    int saved_;
};

}  // namespace

std::expected<void, Error> copy_database(sqlite3* source, sqlite3* target,
                                         std::chrono::milliseconds locked_limit) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (backup == nullptr) {
        return std::unexpected(error_of(target, sqlite3_extended_errcode(target)));
    }
    PunctualSleeps punctual;
    int restarts = 0;
    int remaining = -1;  // before the first step
    std::optional<std::chrono::steady_clock::time_point> locked_since;
    int rc;
    while (true) {
        const int pages = restarts < kRestartsBeforeOneStep ? kPagesPerStep : -1;
        rc = sqlite3_backup_step(backup, pages);
        if (rc == SQLITE_DONE) break;
        if (is_busy(rc)) {
            const auto now = std::chrono::steady_clock::now();
            if (!locked_since) locked_since = now;
            if (now - *locked_since >= locked_limit) break;
        } else if (rc != SQLITE_OK) {
            break;
        } else {
            locked_since.reset();
            // No fewer pages left than before the step: a write of another connection started the
            // copy again.
            const int left = sqlite3_backup_remaining(backup);
            if (remaining >= 0 && left >= remaining) ++restarts;
            remaining = left;
        }
        std::this_thread::sleep_for(kPauseBetweenSteps);
    }
    sqlite3_backup_finish(backup);
    if (rc == SQLITE_DONE) return {};
    Error error = error_of(target, rc);
    if (is_busy(rc)) {
        error.message = fmt::format("the copy gave up after the database was locked for {} s: {}",
                                    locked_limit.count() / 1000.0, error.message);
    }
    return std::unexpected(std::move(error));
}

void LockedCopy::Release::operator()(sqlite3_backup* backup) const {
    sqlite3_backup_finish(backup);
}

std::expected<LockedCopy, Error> LockedCopy::lock(sqlite3* source, sqlite3* target,
                                                  std::chrono::milliseconds wait) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (backup == nullptr) {
        return std::unexpected(error_of(target, sqlite3_extended_errcode(target)));
    }
    LockedCopy copy(target, backup);
    const int rc = sqlite3_busy_timeout(target, static_cast<int>(wait.count()));
    // A step of no pages only takes the target's write lock, which the backup then holds until
    // its last step commits, or until it is finished without one.
    const int stepped = rc == SQLITE_OK ? sqlite3_backup_step(backup, 0) : rc;
    if (stepped != SQLITE_OK && stepped != SQLITE_DONE) {
        // Finishing a backup that failed gives the target that failure's message.
        copy.backup_.reset();
        return std::unexpected(error_of(target, stepped));
    }
    return copy;
}

std::expected<void, Error> LockedCopy::finish() {
    const int rc = sqlite3_backup_step(backup_.get(), -1);
    backup_.reset();
    if (rc != SQLITE_DONE) return std::unexpected(error_of(target_, rc));
    return {};
}

LockedCopy::~LockedCopy() = default;

}  // namespace qv::sqlite
