#pragma once
// Starting the installed program again after an update. The new process waits until this one has
// ended (so it never meets the old copy's windows, tray or locks), then becomes `executable` with
// the arguments of this run. No GTK here.
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::shell {

// This process's arguments, argv[0] included.
std::vector<std::string> this_process_arguments();

// The executable of this process, read at the call (call it at start: after an update has
// replaced the file the link names the deleted one).
std::filesystem::path this_process_executable();

// Starts a process that waits (up to a minute) for this process to end and then runs
// `executable` with `arguments`, inheriting standard input, output and error and the environment
// and closing every other descriptor. Returns its pid, or why it could not be started. The caller
// ends this process next.
std::expected<pid_t, std::string> start_after_this_process(
    const std::filesystem::path& executable, const std::vector<std::string>& arguments);

}  // namespace qv::shell
