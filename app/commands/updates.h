#pragma once
// The two update commands. Both build the updater afresh from the updater::Settings registered
// with the shell (none registered: the updater is not configured), use neither AppState nor the
// database and block their calling thread (the dispatcher gives each call a thread of its own).
#include <optional>
#include <string>

#include "app/commands/result.h"
#include "app/records/records.h"
#include "shell/shell.h"
#include "updater/updater.h"

namespace qv::commands {

// The offered update, or none when there is none or the updater is not configured (that reason is
// printed). Gives up after 8 seconds with "Update check timed out"; a failed check is
// "Update check failed: {}".
Result<std::optional<UpdateInfo>> check_for_updates(shell::App& app);

// A fresh check, then the download, verification and install of the offered update, and the
// shell's restart, which ends the process. None when no update is offered; otherwise the
// updater's error text, unchanged: the updater's kPastDeadline when the check and install
// together take longer than its settings' install_time_limit. Prints nothing.
Result<void> install_update(shell::App& app);

}  // namespace qv::commands
