#pragma once
// The insertion commands: insert_and_hide, the palette's pick (hide the palette, give the focus
// back to the recorded target, insert, count the use), and insert_text (insert into whatever has
// the focus). Both block the command thread for the whole insertion and hold no AppState lock
// while inserting: `target_window` only to copy it, `db` only around the one UPDATE after it.
#include <string>

#include "app/commands/result.h"
#include "app/state/app_state.h"
#include "inserter/inserter.h"
#include "platform/desktop.h"
#include "shell/shell.h"

namespace qv::commands {

// Never inserts into a window the user did not pick: refuses with "Failed to insert text: Target
// window not found or not accessible" when the recorded window no longer exists, and with
// "Failed to insert text: The target window could not be brought back to the front" when it has
// not the focus again within 300 ms. A pick made while another pick or its clipboard restore is
// under way is refused at once, before anything is done: "Failed to insert text: Another prompt
// is still being inserted". A paste-key program (Focus::paste_key_program_of: a terminal
// emulator, Emacs, gvim) is pasted into with the keys it binds to paste, and typed into when it
// binds none; a terminal that asks the user before it pastes such a text (lines, control
// characters) gets it, the use is not counted and the notice "Prompt awaiting confirmation" says
// so. Every refusal of the insertion itself (not the
// second pick's, nor a failed count after the text went in) is logged as "Prompt not inserted:
// {error}" and shown as a desktop notification. Other errors: "Failed to hide palette: {}", "Failed
// to insert text: {}", "Database lock error: {}", "Database error: {}"; the steps before a failure
// stay done.
Result<void> insert_and_hide(const std::string& id, const std::string& text, shell::App& app,
                             AppState& state, const platform::Desktop& desktop, Inserter& inserter);

// Inserts into the window that has the focus. Error: "Failed to insert text: {}". Moves no focus
// and changes no data.
Result<void> insert_text(const std::string& text, AppState& state, const platform::Desktop& desktop,
                         Inserter& inserter);

}  // namespace qv::commands
