/*
 * Overlaps the database check with other start-up work and joins both before returning.
 */
#include "app/startup/database_check.h"

#include <future>
#include <system_error>

#include "backup/restore.h"

namespace qv::startup {

backup::BackupResult<void> check_database_beside(const backup::BackupConfig& config,
                                                 const std::function<void()>& beside) {
    std::future<backup::BackupResult<void>> check;
    try {
        // The async policy forces a real thread; the default could defer the check until get().
        // Capturing by reference works because this function waits for the thread.
        check =
            std::async(std::launch::async, [&config] { return backup::verify_or_restore(config); });
    } catch (const std::system_error&) {
        auto checked = backup::verify_or_restore(config);
        beside();
        return checked;
    }
    beside();
    return check.get();
}

}  // namespace qv::startup
