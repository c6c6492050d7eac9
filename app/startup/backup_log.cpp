/*
 * Filters by target inside the receiver, so warnings from other components arrive here but are
 * dropped.
 */
#include "app/startup/backup_log.h"

#include "base/diag.h"
#include "base/log.h"

namespace qv::startup {

void log_backup_events() {
    diag::set_receiver(
        [](const diag::Event& event) {
            if (event.target == "backup") log::error("{}", event.message);
        },
        diag::Level::Warn);
}

}  // namespace qv::startup
