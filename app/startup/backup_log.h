#pragma once
// The backup component reports through diagnostic events (target "backup"): a failed snapshot,
// prune or restore, a damaged library, a rejected snapshot. The program writes each of them to
// its log on standard error, so a backup that did not happen is never a silent one.
namespace qv::startup {

// Installs the process's diagnostic receiver: every "backup" event at the warning or error level
// becomes one standard-error line, its message as the event has it. Other targets stay silent.
void log_backup_events();

}  // namespace qv::startup
