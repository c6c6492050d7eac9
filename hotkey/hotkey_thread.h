#pragma once
// The thread that owns the system-wide hotkey: it makes a listener, registers the hotkey on it,
// reports the outcome once to the thread that started it, then reads its queue until it is told
// to stop or receives a quit, and unregisters on its way out. What a press does is the caller's
// PressHandler; this part only runs it.
//
// Threads: spawn_hotkey_thread and finish_hotkey_thread run on the starter's thread and wait (for
// the report, at most `report_wait`; for the end of the thread, about 10 ms after the stop flag
// is set, or longer while a press is being handled). Everything else runs on the hotkey thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "hotkey/hotkey_record.h"
#include "platform/hotkey_listener.h"

namespace qv::hotkey {

// Handles one press on the hotkey thread; `time` is the press's time (QueuedMessage::time).
using PressHandler = std::function<void(std::uint32_t time)>;

inline constexpr std::chrono::milliseconds kReportWait{5000};
inline constexpr std::string_view kTimedOutText = "Timed out waiting for the hotkey to register";

// The join handle of a hotkey thread. Dropping it releases the thread without stopping or
// joining it.
class HotkeyThread {
  public:
    HotkeyThread(std::thread thread, std::shared_ptr<const std::atomic<bool>> failed);
    HotkeyThread(HotkeyThread&&) = default;
    HotkeyThread& operator=(HotkeyThread&& other);
    ~HotkeyThread();

    // Waits for the thread to end: true when its body returned, false when it ended by an
    // unhandled failure.
    bool join();

  private:
    std::thread thread_;
    std::shared_ptr<const std::atomic<bool>> failed_;
};

// Clears `stop`, starts the hotkey thread for `spec` and waits up to `report_wait` for its report.
// Success: the running thread, which then handles every press with `on_press` until `stop` is set
// or a quit arrives. A refusal: the HotkeyError's display text, once the thread has ended. No
// report in time, or a thread that ended without one: sets `stop`, joins the thread and returns
// kTimedOutText. The thread prints "Hotkey thread: registering ctrl={}, shift={}, alt={},
// vk=0x{:X}" and the message loop's lines. A system that refuses to create the thread ends the
// process.
std::expected<HotkeyThread, std::string> spawn_hotkey_thread(
    platform::HotkeyListenerFactory& listeners, std::shared_ptr<std::atomic<bool>> stop,
    HotkeySpec spec, PressHandler on_press, std::chrono::milliseconds report_wait = kReportWait);

// Waits for `thread` to end and prints "Hotkey thread finished successfully" or, when it ended by
// an unhandled failure, "Hotkey thread panicked while shutting down".
void finish_hotkey_thread(HotkeyThread thread);

// Until `stop` is seen (looked at before every peek) or a quit arrives: takes the next message
// without waiting and sleeps 10 ms when there is none; a hotkey message runs `on_press` and is
// then dispatched, any other message but the quit is dispatched. Prints "Stop flag detected,
// exiting hotkey thread" or "WM_QUIT received, exiting hotkey thread", then "Hotkey thread
// exiting...".
void run_hotkey_message_loop(platform::HotkeyListener& listener, const std::atomic<bool>& stop,
                             const PressHandler& on_press);

}  // namespace qv::hotkey
