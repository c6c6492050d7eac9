#pragma once
// Telling the pages that prompt data changed. Both operations only queue the event (the shell never
// waits for a page), so the prompt commands call them after their commit while still holding the
// db lock. Neither fails: a missing window is passed by, a failed delivery is printed.
#include <string_view>

#include "shell/shell.h"

namespace qv::commands {

// "prompts-data-changed" (payload null) once to the page of each existing window, the palette's
// first, then the main window's.
void notify_data_changed(shell::App& app);

// "prompts-data-changed" to the palette's page only; `announcement` is printed just before sending.
void notify_palette_data_changed(shell::App& app, std::string_view announcement);

}  // namespace qv::commands
