#include "platform/x11/password_guard.h"

// AT-SPI first: its GLib headers must not see Xlib's macros.
// clang-format off
#include <atspi/atspi.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on
#include <fmt/format.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "base/debug_text.h"
#include "platform/x11/x11_error_trap.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr auto kAnswerLimit = 250ms;  // a caller's whole wait
constexpr auto kStartLimit = 100ms;   // a caller's wait while the bus connection is made
constexpr auto kSearchLimit = 200ms;  // the search in the target's tree
constexpr int kCallTimeoutMs = 150;   // one AT-SPI call
constexpr int kMaxNodes = 4000;

struct Query {
    long pid;
    std::promise<std::optional<bool>> answer;
};

// Everything AT-SPI is done on this one thread; its D-Bus messages are dispatched on a main
// context of its own, never the toolkit's.
class AccessibilityThread {
  public:
    explicit AccessibilityThread(bool bus_may_exist) {
        if (!bus_may_exist) {
            state_ = State::kUnavailable;
            return;
        }
        thread_ = std::thread([this] { run(); });
        thread_.detach();  // may be blocked in a D-Bus call at exit; nothing waits for it
    }

    // Whether the focused object of the program `pid` is a password field; nullopt when that
    // cannot be told in time.
    std::optional<bool> is_password(long pid) {
        auto query = std::make_shared<Query>(Query{pid, {}});
        auto answer = query->answer.get_future();
        const auto start = Steady::now();
        {
            std::unique_lock lock(mutex_);
            if (!ready_.wait_for(lock, kStartLimit,
                                 [this] { return state_ != State::kStarting; }) ||
                state_ == State::kUnavailable) {
                return std::nullopt;
            }
            queue_.push_back(query);
        }
        ready_.notify_all();
        if (answer.wait_for(kAnswerLimit - (Steady::now() - start)) != std::future_status::ready) {
            return std::nullopt;
        }
        return answer.get();
    }

  private:
    enum class State { kStarting, kReady, kUnavailable };

    void run() {
        atspi_set_timeout(kCallTimeoutMs, 1000);
        GMainContext* context = g_main_context_new();
        const int init = atspi_init();
        atspi_set_main_context(context);
        AtspiAccessible* desktop =
            init >= 0 && atspi_get_a11y_bus() ? atspi_get_desktop(0) : nullptr;
        {
            std::lock_guard lock(mutex_);
            state_ = desktop ? State::kReady : State::kUnavailable;
        }
        ready_.notify_all();
        if (!desktop) return;
        for (;;) {
            std::shared_ptr<Query> query;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                query = queue_.front();
                queue_.pop_front();
            }
            while (g_main_context_iteration(context, FALSE)) {
            }
            query->answer.set_value(search(desktop, query->pid));
        }
    }

    static bool has_state(AtspiAccessible* object, AtspiStateType state) {
        AtspiStateSet* states = atspi_accessible_get_state_set(object);
        const bool has = states && atspi_state_set_contains(states, state);
        if (states) g_object_unref(states);
        return has;
    }

    struct Search {
        Steady::time_point deadline;
        int nodes = 0;
        int best_depth = -1;
        bool best_is_password = false;
    };

    // Depth first through what is showing, remembering the deepest focused object.
    static void visit(AtspiAccessible* object, int depth, Search& search) {
        if (++search.nodes > kMaxNodes || Steady::now() > search.deadline) return;
        if (depth > 0 && !has_state(object, ATSPI_STATE_SHOWING)) return;
        if (has_state(object, ATSPI_STATE_FOCUSED) && depth > search.best_depth) {
            search.best_depth = depth;
            search.best_is_password =
                atspi_accessible_get_role(object, nullptr) == ATSPI_ROLE_PASSWORD_TEXT;
        }
        const gint count = atspi_accessible_get_child_count(object, nullptr);
        for (gint i = 0; i < count; ++i) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr);
            if (!child) continue;
            visit(child, depth + 1, search);
            g_object_unref(child);
        }
    }

    static std::optional<bool> search(AtspiAccessible* desktop, long pid) {
        atspi_accessible_clear_cache(desktop);  // programs come and go; nothing refreshes it here
        Search search{Steady::now() + kSearchLimit};
        const gint apps = atspi_accessible_get_child_count(desktop, nullptr);
        for (gint i = 0; i < apps; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            if (!app) continue;
            if (atspi_accessible_get_process_id(app, nullptr) == static_cast<guint>(pid)) {
                visit(app, 0, search);
            }
            g_object_unref(app);
        }
        if (search.best_depth < 0 || Steady::now() > search.deadline) return std::nullopt;
        return search.best_is_password;
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    State state_ = State::kStarting;
    std::deque<std::shared_ptr<Query>> queue_;
    std::thread thread_;
};

class X11PasswordGuard final : public PasswordGuard {
  public:
    X11PasswordGuard(Focus& focus, Display* display)
        : focus_(focus),
          display_(display),
          net_wm_pid_(XInternAtom(display, "_NET_WM_PID", False)),
          accessibility_(new AccessibilityThread(bus_may_exist())) {}

    // The accessibility thread is left running: it may be inside a D-Bus call.
    ~X11PasswordGuard() override { XCloseDisplay(display_); }

    std::optional<FocusedControl> focused_control() override {
        const auto window = focus_.foreground_window();
        if (!window) return std::nullopt;
        const auto pid = window_pid(*window);
        if (!pid || *pid == getpid()) return std::nullopt;  // never ask ourselves and wait
        const auto password = accessibility_->is_password(*pid);
        if (!password) return std::nullopt;
        return FocusedControl{{}, 0, *password};
    }

  private:
    // Without a session bus address and the bus's root-window property, connecting would only
    // start a bus of its own (autolaunch) and leave it behind.
    bool bus_may_exist() {
        if (std::getenv("DBUS_SESSION_BUS_ADDRESS")) return true;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, DefaultRootWindow(display_),
                           XInternAtom(display_, "AT_SPI_BUS", False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &items, &after, &data);
        if (data) XFree(data);
        return type != None && items > 0;
    }

    std::optional<long> window_pid(NativeWindow window) {
        std::lock_guard lock(mutex_);
        X11ErrorTrap trap(display_);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        const int status = XGetWindowProperty(display_, window, net_wm_pid_, 0, 1, False,
                                              XA_CARDINAL, &type, &format, &items, &after, &data);
        std::optional<long> pid;
        if (!trap.failed() && status == Success && type == XA_CARDINAL && format == 32 &&
            items == 1 && data) {
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        }
        if (data) XFree(data);
        return pid;
    }

    Focus& focus_;
    std::mutex mutex_;
    Display* display_;
    Atom net_wm_pid_;
    AccessibilityThread* accessibility_;  // never freed: its thread may outlive the guard
};

}  // namespace

std::expected<std::unique_ptr<PasswordGuard>, std::string> open_x11_password_guard(
    Focus& focus, const char* display_name) {
    Display* display = XOpenDisplay(display_name);
    if (!display) {
        const char* shown = display_name ? display_name : XDisplayName(nullptr);
        return std::unexpected(fmt::format("Cannot open X display {}", debug_quote(shown)));
    }
    return std::make_unique<X11PasswordGuard>(focus, display);
}

}  // namespace qv::platform
