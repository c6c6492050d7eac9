#pragma once
// What the two windows do on their own events: a close request only hides the window (the
// program lives on in the tray), and moves and resizes of either window save the windows' size
// and position once both have been still for 500 ms.
#include <asio/any_io_executor.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "shell/shell.h"

namespace qv::setup {

inline constexpr std::chrono::milliseconds kWindowStateQuiet{500};

// One trailing-edge debounce over both windows: every move or resize bumps one generation
// counter and starts a 500 ms timer; a timer that wakes to a newer generation ends silently, the
// last one saves size and position ("Saved window state (size/position)" or "Failed to save
// window state: {}"). So a burst of events, of one window or both, writes once.
class WindowStateDebounce : public std::enable_shared_from_this<WindowStateDebounce> {
  public:
    // The timers run on `executor`; `app` must outlive them (the shell lives until the process
    // ends).
    static std::shared_ptr<WindowStateDebounce> create(shell::App& app,
                                                       asio::any_io_executor executor);

    // For both windows' events, on the event loop's thread: ignores all but Moved and Resized;
    // takes no lock, does no file work and never waits.
    void handle_window_geometry_event(const shell::WindowEvent& event);

    std::uint64_t generation() const { return window_state_generation_.load(); }

  private:
    WindowStateDebounce(shell::App& app, asio::any_io_executor executor);
    void save_window_state_debounced(std::uint64_t generation);

    shell::App& app_;
    asio::any_io_executor executor_;
    std::atomic<std::uint64_t> window_state_generation_{0};
};

// On a close request of "main" (other events are ignored): prevents the close and hides the
// window, printing the outcome. A failed hide leaves the window open.
void handle_main_window_close(shell::App& app, shell::WindowEvent& event);

// The same for "palette".
void handle_palette_close(shell::App& app, shell::WindowEvent& event);

}  // namespace qv::setup
