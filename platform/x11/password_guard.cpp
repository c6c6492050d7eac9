#include "platform/x11/password_guard.h"

// GIO first: its headers must not see Xlib's macros.
// clang-format off
#include <gio/gio.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/x11/atspi_call.h"
#include "platform/x11/atspi_focus.h"
#include "platform/x11/secret_prompts.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x_display.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;
using atspi::CallError;
using atspi::FocusSeen;
using atspi::Steady;

// How long a pick waits for a program on the bus to say what has its focus: a busy program must
// first take in that the focus came back to it, which took a GTK window of 400 buttons up to 2.6 s
// beside 30 busy processes on 15 cores.
constexpr auto kAnswerLimit = 5s;
constexpr auto kAskAgainPause = 20ms;  // while the program has not marked its focus
// A program that shows nothing focused is walked, for the programs embedded in it and for a
// password field in its windows: at once, where its tree is small (a program that never marks its
// focus, as gvim, is answered without a wait), and again every kWalkPause, as GTK marks the
// focused object a moment after its window turns active (a walk of a big tree would only hold up
// the next look at what it marks).
constexpr int kFirstWalkObjects = 500;
constexpr auto kWalkPause = 300ms;
// How long an active window may show nothing focused while it shows a field that may be a password
// field, or read in part: a field that the toolkit never marks focused (libadwaita's rows) is
// refused this soon, not after kAnswerLimit.
constexpr auto kUnmarkedLimit = 1s;
constexpr auto kHandOverSlack = 100ms;  // the thread's answer at the deadline reaching the caller
constexpr int kConnectTimeoutMs = 3000;

constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";

using Answer = std::expected<FocusedControl, NoControl>;

struct Query {
    long pid;
    Steady::time_point deadline;
    std::promise<Answer> answer;
};

// The programs on the accessibility bus by their process ids, asked of the bus itself, which
// answers at once, never of a program. A unique name is never given twice, so its process id is
// asked once.
class BusPrograms {
  public:
    explicit BusPrograms(GDBusConnection* bus) : bus_(bus) {}

    // The unique names that the program `pid` holds on the bus (none: it is not on the bus).
    std::expected<std::vector<std::string>, CallError> names_of(long pid,
                                                                Steady::time_point deadline) {
        auto listed =
            atspi::call(bus_, kBus, "org.freedesktop.DBus", "ListNames", nullptr, "(as)", deadline);
        if (!listed) return std::unexpected(listed.error());
        std::map<std::string, long> present;
        std::vector<std::string> out;
        GVariantIter* iter = nullptr;
        g_variant_get(listed->get(), "(as)", &iter);
        const gchar* name = nullptr;
        std::optional<CallError> failed;
        while (!failed && g_variant_iter_next(iter, "&s", &name)) {
            if (name[0] != ':') continue;
            const auto owner = pid_of(name, deadline);
            if (!owner && owner.error() == CallError::kTimedOut) failed = owner.error();
            if (!owner) continue;  // gone since it was listed
            present.emplace(name, *owner);
            if (*owner == pid) out.emplace_back(name);
        }
        g_variant_iter_free(iter);
        if (failed) return std::unexpected(*failed);
        pids_ = std::move(present);
        return out;
    }

  private:
    static inline const atspi::ObjectRef kBus{"org.freedesktop.DBus", "/org/freedesktop/DBus"};

    std::expected<long, CallError> pid_of(const std::string& name, Steady::time_point deadline) {
        if (const auto known = pids_.find(name); known != pids_.end()) return known->second;
        auto reply = atspi::call(bus_, kBus, "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                 g_variant_new("(s)", name.c_str()), "(u)", deadline);
        if (!reply) return std::unexpected(reply.error());
        guint32 pid = 0;
        g_variant_get(reply->get(), "(u)", &pid);
        return static_cast<long>(pid);
    }

    GDBusConnection* bus_;
    std::map<std::string, long> pids_;
};

// Of two answers about one program, the one that lets less through.
FocusSeen more_careful(FocusSeen a, FocusSeen b) {
    for (const FocusSeen rank : {FocusSeen::kPassword, FocusSeen::kUnanswered,
                                 FocusSeen::kMaybePassword, FocusSeen::kNotYet, FocusSeen::kNothing,
                                 FocusSeen::kNoPasswordShown, FocusSeen::kOther}) {
        if (a == rank || b == rank) return rank;
    }
    return FocusSeen::kNoTree;
}

// What the programs named `names` (one program's connections) say about its focus.
template <typename Look>
FocusSeen seen_by(const std::vector<std::string>& names, Look look) {
    FocusSeen seen = FocusSeen::kNoTree;
    for (const auto& name : names) {
        seen = more_careful(seen, look(atspi::ObjectRef{name, kRootPath}));
    }
    return seen;
}

// Whether the program is to be asked again: it has not marked what has its focus.
bool undecided(FocusSeen seen) {
    return seen == FocusSeen::kNothing || seen == FocusSeen::kNotYet ||
           seen == FocusSeen::kMaybePassword;
}

// What the program `pid` has in focus, asked until `deadline`: again while it has not yet marked
// its focus. A program on the bus that never says is not answered, unless it shows no field that
// may be a password field where the focus could go; one whose active window leaves a doubt
// (kMaybePassword) is not answered sooner.
Answer ask(GDBusConnection* bus, BusPrograms& programs, long pid, Steady::time_point deadline) {
    // While the program shows nothing focused: when it is walked next, and since when its active
    // window has shown nothing focused.
    std::optional<Steady::time_point> next_walk;
    std::optional<Steady::time_point> active_unmarked_since;
    bool doubted = false;  // a walk found a field that may be a password field, or read in part
    for (;;) {
        const auto names = programs.names_of(pid, deadline);
        if (!names) {
            return std::unexpected(names.error() == CallError::kTimedOut ? NoControl::kUnanswered
                                                                         : NoControl::kNone);
        }
        FocusSeen seen = seen_by(*names, [&](const atspi::ObjectRef& root) {
            return atspi::focus_below(bus, root, deadline);
        });
        auto now = Steady::now();
        if (undecided(seen)) {
            const bool first_walk = !next_walk;
            if (first_walk) next_walk = now;
            if (now >= *next_walk) {
                // Half of what is left: the program may still mark its focus meanwhile.
                const auto walk_deadline = now + (deadline - now) / 2;
                const int most = first_walk ? kFirstWalkObjects : atspi::kMaxObjects;
                const auto walked = seen_by(*names, [&](const atspi::ObjectRef& root) {
                    return atspi::focus_by_walk(bus, root, walk_deadline, most);
                });
                now = Steady::now();
                next_walk = now + kWalkPause;
                if (walked == FocusSeen::kPassword || walked == FocusSeen::kOther ||
                    walked == FocusSeen::kNoPasswordShown) {
                    seen = walked;
                }
                doubted = doubted || walked == FocusSeen::kMaybePassword;
            }
            if (seen == FocusSeen::kMaybePassword || (seen == FocusSeen::kNothing && doubted)) {
                seen = FocusSeen::kMaybePassword;
            }
            if (seen == FocusSeen::kNothing || seen == FocusSeen::kMaybePassword) {
                if (!active_unmarked_since) active_unmarked_since = now;
            }
        }
        switch (seen) {
            case FocusSeen::kPassword:
                return FocusedControl{{}, 0, true};
            case FocusSeen::kOther:
                return FocusedControl{{}, 0, false};
            case FocusSeen::kNoTree:
            case FocusSeen::kNoPasswordShown:
                return std::unexpected(NoControl::kNone);
            case FocusSeen::kUnanswered:
                return std::unexpected(NoControl::kUnanswered);
            case FocusSeen::kMaybePassword:
                if (now - *active_unmarked_since >= kUnmarkedLimit) {
                    return std::unexpected(NoControl::kUnanswered);
                }
                break;
            case FocusSeen::kNothing:
            case FocusSeen::kNotYet:
                break;
        }
        if (Steady::now() + kAskAgainPause >= deadline) {
            return std::unexpected(NoControl::kUnanswered);
        }
        std::this_thread::sleep_for(kAskAgainPause);
    }
}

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

    // What has the focus in the program `pid`, within kAnswerLimit.
    Answer focused_control(long pid) {
        const auto deadline = Steady::now() + kAnswerLimit;
        auto query = std::make_shared<Query>(Query{pid, deadline, {}});
        auto answer = query->answer.get_future();
        {
            std::unique_lock lock(mutex_);
            // The connection is made at start-up: a pick that comes sooner waits for it.
            if (!changed_.wait_until(lock, deadline,
                                     [this] { return state_ != State::kStarting; })) {
                return std::unexpected(NoControl::kUnanswered);
            }
            if (state_ == State::kUnavailable) return std::unexpected(NoControl::kNone);
            queue_.push_back(query);
        }
        changed_.notify_all();
        if (answer.wait_until(deadline + kHandOverSlack) != std::future_status::ready) {
            return std::unexpected(NoControl::kUnanswered);
        }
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
        BusPrograms programs(bus);
        for (;;) {
            std::shared_ptr<Query> query;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !queue_.empty(); });
                query = queue_.front();
                queue_.pop_front();
            }
            query->answer.set_value(ask(bus, programs, query->pid, query->deadline));
        }
    }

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

    Answer focused_control() override {
        const auto window = focus_.foreground_window();
        if (!window) return std::unexpected(NoControl::kNone);
        const auto pid = window_pid(*window);
        // Whatever its focused field shows: such a program may not be on the bus at all.
        if (asks_for_secrets(*window, pid)) return FocusedControl{{}, 0, true};
        // Never ask ourselves and wait.
        if (!pid || *pid == getpid()) return std::unexpected(NoControl::kNone);
        return accessibility_->focused_control(*pid);
    }

  private:
    // Whether `window`, of the program `pid`, belongs to a program that only asks for secrets, by
    // its WM_CLASS or the program's own name (its file name, and the name it runs under).
    bool asks_for_secrets(NativeWindow window, std::optional<long> pid) {
        std::vector<std::string> names;
        {
            std::lock_guard lock(mutex_);
            X11ReplyTrap trap(display_);
            XClassHint hint{};
            if (XGetClassHint(display_, window, &hint) && !trap.failed()) {
                if (hint.res_name) names.emplace_back(hint.res_name);
                if (hint.res_class) names.emplace_back(hint.res_class);
            }
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        if (pid) {
            const std::filesystem::path process = "/proc/" + std::to_string(*pid);
            std::error_code error;
            const auto file = std::filesystem::read_symlink(process / "exe", error);
            if (!error) names.push_back(file.filename().string());
            std::ifstream comm(process / "comm");
            std::string name;
            if (std::getline(comm, name)) names.push_back(name);
        }
        return std::any_of(names.begin(), names.end(), names_secret_prompt);
    }

    std::optional<long> window_pid(NativeWindow window) {
        std::lock_guard lock(mutex_);
        X11ReplyTrap trap(display_);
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
