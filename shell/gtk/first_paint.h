#pragma once
// A hidden window's page painted once where nobody sees it, before the window is first shown. The
// engine paints a page only while its window is mapped, and its first frame takes a while (a
// quarter second on a busy machine): a window shown for the first time was an empty, black box
// until then. Afterwards the engine keeps the page's last frame, and every show draws it at once.
// Main thread only.
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/web_window.h"

namespace qv::shell::gtk {

// Maps the window, which has never been shown, outside the window manager's care (no focus, no
// task bar entry) and shaped by `shape` to nothing on screen or under the pointer, until its page
// has drawn a frame or at most a few seconds; then it is hidden as before. Runs once per window;
// nothing when `shape` is empty or fails. `shape` must outlive the paint.
void paint_unseen(WebWindow& window, const ShapeToNothing& shape);

// Ends a paint under way at once, the window hidden as before; nothing when none is.
void end_unseen_paint(WebWindow& window);

}  // namespace qv::shell::gtk
