#pragma once
// Writing out what the program has queued on the session bus before the process ends: the reply
// to a method call that made it quit (the tray menu's Quit) is queued on the bus's own thread, and
// ending the process at once can drop it, so the caller sees the program leave without replying.
#include <chrono>

namespace qv::shell::gtk {

// Waits at most `limit` for the session bus connection's queue to be written. Nothing happens
// without a session bus address; a new connection is never made for it. Main thread.
void flush_session_bus(std::chrono::milliseconds limit);

}  // namespace qv::shell::gtk
