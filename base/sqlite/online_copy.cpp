#include "base/sqlite/online_copy.h"

#include <sqlite3.h>
#include <sys/prctl.h>

#include <chrono>
#include <thread>

namespace qv::sqlite {
namespace {

constexpr int kPagesPerStep = 256;
constexpr auto kPauseBetweenSteps = std::chrono::milliseconds(1);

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

std::expected<void, Error> copy_database(sqlite3* source, sqlite3* target) {
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (backup == nullptr) {
        return std::unexpected(error_of(target, sqlite3_extended_errcode(target)));
    }
    PunctualSleeps punctual;
    int rc;
    while ((rc = sqlite3_backup_step(backup, kPagesPerStep)) != SQLITE_DONE) {
        if (rc != SQLITE_OK && !is_busy(rc)) break;
        std::this_thread::sleep_for(kPauseBetweenSteps);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) return std::unexpected(error_of(target, rc));
    return {};
}

}  // namespace qv::sqlite
