#pragma once
// The insertion target: the window that had the focus before the palette came up, where a picked
// prompt is pasted later.
#include "platform/focus.h"
#include "shell/shell.h"

namespace qv::windows {

// Stores the foreground window in AppState's `target_window`, replacing an earlier one, unless
// there is no foreground window or it is one of the windows "palette" and "main" (compared as
// top-level windows; a window whose handle query fails is not excluded), as `focus` reports them.
// A poisoned lock, or an AppState that was never registered with the shell, records nothing.
// Never clears the target. Holds the `target_window` lock only for the one store; the handle
// queries wait at most 1 s each on the event loop, so it must not run on the event loop's thread
// while that waits.
void record_target_window(shell::App& app, platform::Focus& focus);

}  // namespace qv::windows
