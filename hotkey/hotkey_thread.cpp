/*
 * Runs a hotkey registration and its message loop on a thread of its own. The starter passes in a
 * promise and waits on its future, so it learns of success or refusal before it gets a handle. A
 * shared stop flag ends the loop, and a shared failure flag tells the joiner whether the body
 * threw. Both are held by shared pointers because a released thread can outlive its handle.
 */
#include "hotkey/hotkey_thread.h"

#include <exception>
#include <future>
#include <system_error>

#include "base/log.h"
#include "hotkey/hotkey_manager.h"

namespace qv::hotkey {
namespace {

using Report = std::expected<void, std::string>;

void hotkey_thread_main(platform::HotkeyListenerFactory& listeners, std::promise<Report>& report,
                        const std::atomic<bool>& stop, const HotkeySpec& spec,
                        const PressHandler& on_press) {
    log::info("Hotkey thread: registering ctrl={}, shift={}, alt={}, vk=0x{:X}", spec.ctrl,
              spec.shift, spec.alt, spec.vk);
    // The listener is declared before the manager, so it is destroyed after it and is still there
    // for the unregistering.
    const auto listener = listeners.make_listener();
    HotkeyManager manager(*listener);
    if (auto registered = manager.register_hotkey(spec); !registered) {
        report.set_value(std::unexpected(registered.error().display()));
        return;
    }
    // The report comes before the loop, since the starter is blocked on it and the loop may run
    // for as long as the program.
    report.set_value({});
    run_hotkey_message_loop(*listener, stop, on_press);
}  // the manager unregisters here, on this thread

}  // namespace

HotkeyThread::HotkeyThread(std::thread thread, std::shared_ptr<const std::atomic<bool>> failed)
    : thread_(std::move(thread)), failed_(std::move(failed)) {}

HotkeyThread& HotkeyThread::operator=(HotkeyThread&& other) {
    // Assigning over a joinable std::thread terminates the process, so the old thread is released
    // first.
    if (thread_.joinable()) thread_.detach();
    thread_ = std::move(other.thread_);
    failed_ = std::move(other.failed_);
    return *this;
}

HotkeyThread::~HotkeyThread() {
    if (thread_.joinable()) thread_.detach();
}

bool HotkeyThread::join() {
    if (thread_.joinable()) thread_.join();
    // A moved-from handle has no flag and no thread, and counts as success.
    return !(failed_ && failed_->load());
}

std::expected<HotkeyThread, std::string> spawn_hotkey_thread(
    platform::HotkeyListenerFactory& listeners, std::shared_ptr<std::atomic<bool>> stop,
    HotkeySpec spec, PressHandler on_press, std::chrono::milliseconds report_wait) {
    // Must precede the start: a flag left set by an earlier run would end the new loop at once.
    stop->store(false);
    std::promise<Report> report;
    std::future<Report> reported = report.get_future();
    auto failed = std::make_shared<std::atomic<bool>>(false);

    std::thread thread;
    try {
        // The promise moves into the thread, so if the body throws before reporting, its
        // destruction wakes the starter with a broken promise instead of leaving it to wait out
        // the time.
        thread = std::thread([&listeners, report = std::move(report), stop, spec,
                              on_press = std::move(on_press), failed]() mutable {
            // An exception leaving a thread's function would terminate the process, so it is
            // caught here and kept as a flag.
            try {
                hotkey_thread_main(listeners, report, *stop, spec, on_press);
            } catch (const std::exception& failure) {
                failed->store(true);
                log::error("Hotkey thread failed: {}", failure.what());
            } catch (...) {
                failed->store(true);
                log::error("Hotkey thread failed");
            }
        });
    } catch (const std::system_error& refused) {
        log::error("failed to spawn thread: {}", refused.what());
        // _Exit does not promise to flush stdio buffers, so the log line is pushed out first.
        std::fflush(stdout);
        std::_Exit(101);
    }
    HotkeyThread running(std::move(thread), failed);

    if (reported.wait_for(report_wait) == std::future_status::ready) {
        try {
            Report outcome = reported.get();
            if (outcome) return running;
            running.join();  // it ends right after reporting
            return std::unexpected(std::move(outcome.error()));
        } catch (const std::future_error&) {
            // The thread ended without reporting.
        }
    }
    // Set before joining, or the join could wait forever. A registration that succeeds too late
    // finds the flag set at its first look, leaves the loop and is undone by the manager.
    stop->store(true);
    running.join();
    return std::unexpected(std::string(kTimedOutText));
}

// Takes the handle by value, so the caller must move it in and gives up the thread.
void finish_hotkey_thread(HotkeyThread thread) {
    if (thread.join()) {
        log::info("Hotkey thread finished successfully");
    } else {
        log::info("Hotkey thread panicked while shutting down");
    }
}

void run_hotkey_message_loop(platform::HotkeyListener& listener, const std::atomic<bool>& stop,
                             const PressHandler& on_press) {
    using namespace std::chrono_literals;
    for (;;) {
        if (stop.load()) {
            log::info("Stop flag detected, exiting hotkey thread");
            break;
        }
        const auto message = listener.peek_message();
        if (!message) {
            // The pause keeps an empty queue from using a full core, at the price of noticing a
            // press or stop up to about 10 ms late.
            std::this_thread::sleep_for(10ms);
            continue;
        }
        if (message->message == platform::kWmQuit) {
            log::info("WM_QUIT received, exiting hotkey thread");
            break;
        }
        // The handler runs inside the loop, so a slow one delays both the next message and the
        // stop check.
        if (message->message == platform::kWmHotkey) on_press(message->time);
        listener.dispatch_message();
    }
    log::info("Hotkey thread exiting...");
}

}  // namespace qv::hotkey
