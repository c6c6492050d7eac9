#include "platform/x11/password_guard.h"

// GIO first: its headers must not see Xlib's macros.
// clang-format off
#include <gio/gio.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x_display.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr auto kAnswerLimit = 250ms;  // a caller's whole wait
constexpr auto kStartLimit = 100ms;   // a caller's wait while the bus connection is made
constexpr auto kSearchLimit = 200ms;  // the search in the target's tree
constexpr int kConnectTimeoutMs = 3000;
constexpr int kMaxNodes = 4000;

// The AT-SPI values used (the protocol's StateType and Role numbers).
constexpr unsigned kStateFocused = 12;
constexpr unsigned kStateShowing = 25;
constexpr unsigned kRolePasswordText = 40;

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";

struct Query {
    long pid;
    std::promise<std::optional<bool>> answer;
};

// An accessible object: the bus name of its program and its object path.
using ObjectRef = std::pair<std::string, std::string>;

// Talks AT-SPI over D-Bus connections of its own (never the toolkit's, never a shared one), on
// one thread of its own, so nothing here runs on the toolkit's main loop and no caller waits
// longer than its limit.
class AccessibilityThread {
  public:
    AccessibilityThread() {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // Without an address, connecting would start a session bus of its own (autolaunch) and
        // leave it behind.
        if (!address || !*address) {
            state_ = State::kUnavailable;
            return;
        }
        std::thread([this, session = std::string(address)] { run(session); }).detach();
    }

    // Whether the focused object of the program `pid` is a password field; nullopt when that
    // cannot be told in time.
    std::optional<bool> is_password(long pid) {
        auto query = std::make_shared<Query>(Query{pid, {}});
        auto answer = query->answer.get_future();
        const auto start = Steady::now();
        {
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, kStartLimit,
                                   [this] { return state_ != State::kStarting; }) ||
                state_ == State::kUnavailable) {
                return std::nullopt;
            }
            queue_.push_back(query);
        }
        changed_.notify_all();
        const auto left = kAnswerLimit - (Steady::now() - start);
        if (answer.wait_for(left) != std::future_status::ready) return std::nullopt;
        return answer.get();
    }

  private:
    enum class State { kStarting, kReady, kUnavailable };

    static GDBusConnection* connect(const std::string& address) {
        return g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }

    // One method call with its reply, or nullptr when it failed or took longer than
    // `timeout_ms`.
    static GVariant* call(GDBusConnection* bus, const std::string& name, const std::string& path,
                          const char* interface, const char* method, GVariant* parameters,
                          const char* reply_type, int timeout_ms) {
        if (timeout_ms <= 0) {
            if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
            return nullptr;
        }
        return g_dbus_connection_call_sync(bus, name.c_str(), path.c_str(), interface, method,
                                           parameters, G_VARIANT_TYPE(reply_type),
                                           G_DBUS_CALL_FLAGS_NO_AUTO_START, timeout_ms, nullptr,
                                           nullptr);
    }

    // The accessibility bus's address, asked of the session bus (which starts its launcher).
    static std::optional<std::string> accessibility_address(GDBusConnection* session) {
        GVariant* reply = g_dbus_connection_call_sync(
            session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
            G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kConnectTimeoutMs, nullptr, nullptr);
        if (!reply) return std::nullopt;
        const gchar* address = nullptr;
        g_variant_get(reply, "(&s)", &address);
        std::optional<std::string> result;
        if (address && *address) result = address;
        g_variant_unref(reply);
        return result;
    }

    void run(std::string session_address) {
        GDBusConnection* session = connect(session_address);
        const auto address = session ? accessibility_address(session) : std::nullopt;
        GDBusConnection* bus = address ? connect(*address) : nullptr;
        {
            std::lock_guard lock(mutex_);
            state_ = bus ? State::kReady : State::kUnavailable;
        }
        changed_.notify_all();
        if (!bus) return;
        for (;;) {
            std::shared_ptr<Query> query;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !queue_.empty(); });
                query = queue_.front();
                queue_.pop_front();
            }
            query->answer.set_value(Search(bus).for_program(query->pid));
        }
    }

    // The deepest focused object of one program, looked for within the time limit.
    class Search {
      public:
        explicit Search(GDBusConnection* bus)
            : bus_(bus), deadline_(Steady::now() + kSearchLimit) {}

        std::optional<bool> for_program(long pid) {
            for (const auto& app :
                 children({"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"})) {
                if (program_id(app.first) == pid) visit(app, 0);
            }
            if (best_depth_ < 0 || Steady::now() > deadline_) return std::nullopt;
            return best_is_password_;
        }

      private:
        int left_ms() const {
            return static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Steady::now())
                    .count());
        }

        std::optional<long> program_id(const std::string& name) {
            GVariant* reply = call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                   g_variant_new("(s)", name.c_str()), "(u)", left_ms());
            if (!reply) return std::nullopt;
            guint32 pid = 0;
            g_variant_get(reply, "(u)", &pid);
            g_variant_unref(reply);
            return static_cast<long>(pid);
        }

        std::vector<ObjectRef> children(const ObjectRef& object) {
            std::vector<ObjectRef> out;
            GVariant* reply = call(bus_, object.first, object.second, kAccessible, "GetChildren",
                                   nullptr, "(a(so))", left_ms());
            if (!reply) return out;
            GVariantIter* iter = nullptr;
            g_variant_get(reply, "(a(so))", &iter);
            const gchar* name = nullptr;
            const gchar* path = nullptr;
            while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) out.emplace_back(name, path);
            g_variant_iter_free(iter);
            g_variant_unref(reply);
            return out;
        }

        std::optional<std::uint64_t> states(const ObjectRef& object) {
            GVariant* reply = call(bus_, object.first, object.second, kAccessible, "GetState",
                                   nullptr, "(au)", left_ms());
            if (!reply) return std::nullopt;
            GVariantIter* iter = nullptr;
            g_variant_get(reply, "(au)", &iter);
            std::uint64_t bits = 0;
            guint32 word = 0;
            for (int i = 0; i < 2 && g_variant_iter_next(iter, "u", &word); ++i) {
                bits |= static_cast<std::uint64_t>(word) << (32 * i);
            }
            g_variant_iter_free(iter);
            g_variant_unref(reply);
            return bits;
        }

        std::optional<unsigned> role(const ObjectRef& object) {
            GVariant* reply = call(bus_, object.first, object.second, kAccessible, "GetRole",
                                   nullptr, "(u)", left_ms());
            if (!reply) return std::nullopt;
            guint32 value = 0;
            g_variant_get(reply, "(u)", &value);
            g_variant_unref(reply);
            return value;
        }

        // Depth first through what is showing, remembering the deepest focused object.
        void visit(const ObjectRef& object, int depth) {
            if (++nodes_ > kMaxNodes || left_ms() <= 0) return;
            const auto bits = states(object);
            if (!bits) return;
            if (depth > 0 && !(*bits & (std::uint64_t{1} << kStateShowing))) return;
            if ((*bits & (std::uint64_t{1} << kStateFocused)) && depth > best_depth_) {
                best_depth_ = depth;
                best_is_password_ = role(object) == kRolePasswordText;
            }
            for (const auto& child : children(object)) visit(child, depth + 1);
        }

        GDBusConnection* bus_;
        Steady::time_point deadline_;
        int nodes_ = 0;
        int best_depth_ = -1;
        bool best_is_password_ = false;
    };

    std::mutex mutex_;
    std::condition_variable changed_;
    State state_ = State::kStarting;
    std::deque<std::shared_ptr<Query>> queue_;
};

class X11PasswordGuard final : public PasswordGuard {
  public:
    X11PasswordGuard(Focus& focus, Display* display)
        : focus_(focus),
          display_(display),
          net_wm_pid_(XInternAtom(display, "_NET_WM_PID", False)),
          accessibility_(new AccessibilityThread) {}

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
    auto opened = open_x_display(display_name);
    if (!opened) return std::unexpected(std::move(opened.error()));
    Display* display = *opened;
    return std::make_unique<X11PasswordGuard>(focus, display);
}

}  // namespace qv::platform
