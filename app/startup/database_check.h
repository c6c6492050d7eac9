#pragma once
// The start-up check of the database (verify_or_restore, with any restore) on a thread of its own,
// beside start-up work that needs neither the database nor the check's outcome.
#include <functional>

#include "backup/backup_config.h"
#include "backup/backup_error.h"

namespace qv::startup {

// Runs `beside` on the calling thread while the check runs, and returns the check's result once
// both have ended, so nothing can open the database before the check (and a restore) is done.
// When no thread can be started, the check runs first and `beside` after it.
backup::BackupResult<void> check_database_beside(const backup::BackupConfig& config,
                                                 const std::function<void()>& beside);

}  // namespace qv::startup
