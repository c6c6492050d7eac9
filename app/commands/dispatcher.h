#pragma once
// The one handler of every page call to the application: recognises the 37 command names, decodes
// each command's parameters in table order, calls its handler and writes the reply. It keeps no
// state, takes no lock and writes no log line. A decoding failure replies the failure text and
// changes nothing.
#include <asio/any_io_executor.hpp>
#include <span>
#include <string_view>

#include "platform/desktop.h"
#include "shell/shell.h"

namespace qv::commands {

// Handles `invocation` when its name is one of the commands (exact, case-sensitive): the reply
// has then been handed to its responder, except for check_for_updates and install_update, whose
// invocation is moved into a task on `background`; that task starts a detached thread of its own
// for the call (a check or a download waits on the network for as long as it takes), which
// replies when it ends and is never joined. Returns false for any other name and leaves the
// invocation untouched, for the shell to answer "Command {} not found". Runs every other command
// to its end on the calling thread. `app` and `desktop`'s backends must outlive every command,
// the detached threads included.
bool dispatch_command(shell::App& app, const platform::Desktop& desktop,
                      shell::Invocation& invocation, const asio::any_io_executor& background);

// dispatch_command bound to `desktop` and `background`, to register with the shell.
shell::CommandHandler command_handler(platform::Desktop desktop, asio::any_io_executor background);

// The command names in registration order.
std::span<const std::string_view> command_names();

}  // namespace qv::commands
