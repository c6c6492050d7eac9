#include "platform/x11/atspi_focus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform::atspi {
namespace {

// The protocol's StateType and Role numbers, and the Collection interface's match and sort kinds.
constexpr unsigned kStateActive = 1;
constexpr unsigned kStateFocused = 12;
constexpr unsigned kStateShowing = 25;
constexpr unsigned kRolePasswordText = 40;
constexpr gint32 kMatchAll = 1;
constexpr guint32 kSortCanonical = 1;

constexpr int kMaxNodes = 4000;  // a walk through more is cut off, with no answer
constexpr int kMaxDepth = 64;
constexpr int kMaxHops = 4;  // programs embedded in one another

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";

using Refs = std::vector<ObjectRef>;

std::expected<Refs, CallError> refs_in(std::expected<Variant, CallError> reply) {
    if (!reply) return std::unexpected(reply.error());
    Refs out;
    GVariantIter* iter = nullptr;
    g_variant_get(reply->get(), "(a(so))", &iter);
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    while (g_variant_iter_next(iter, "(&s&o)", &name, &path)) out.emplace_back(name, path);
    g_variant_iter_free(iter);
    return out;
}

// The objects below `object` that are in `state`, a parent before its children; `deep`: at any
// depth, else its children only. The program looks itself, in one round trip.
std::expected<Refs, CallError> matching(GDBusConnection* bus, const ObjectRef& object,
                                        unsigned state, bool deep, Steady::time_point deadline) {
    const gint32 states[2] = {static_cast<gint32>(1u << state), 0};
    GVariant* rule =
        g_variant_new("(@aii@a{ss}i@aii@asib)",
                      g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, states, 2, sizeof(gint32)),
                      kMatchAll, g_variant_new_array(G_VARIANT_TYPE("{ss}"), nullptr, 0), kMatchAll,
                      g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0), kMatchAll,
                      g_variant_new_array(G_VARIANT_TYPE_STRING, nullptr, 0), kMatchAll, FALSE);
    return refs_in(call(
        bus, object, "org.a11y.atspi.Collection", "GetMatches",
        g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule, kSortCanonical, 0, deep ? TRUE : FALSE),
        "(a(so))", deadline));
}

std::expected<Refs, CallError> children(GDBusConnection* bus, const ObjectRef& object,
                                        Steady::time_point deadline) {
    return refs_in(call(bus, object, kAccessible, "GetChildren", nullptr, "(a(so))", deadline));
}

std::expected<std::uint64_t, CallError> states(GDBusConnection* bus, const ObjectRef& object,
                                               Steady::time_point deadline) {
    auto reply = call(bus, object, kAccessible, "GetState", nullptr, "(au)", deadline);
    if (!reply) return std::unexpected(reply.error());
    GVariantIter* iter = nullptr;
    g_variant_get(reply->get(), "(au)", &iter);
    std::uint64_t bits = 0;
    guint32 word = 0;
    for (int i = 0; i < 2 && g_variant_iter_next(iter, "u", &word); ++i) {
        bits |= static_cast<std::uint64_t>(word) << (32 * i);
    }
    g_variant_iter_free(iter);
    return bits;
}

bool has(std::uint64_t bits, unsigned state) { return (bits >> state) & 1; }

// The protocol's reference to no object, which a program gives for a child it has not built.
constexpr const char* kNullPath = "/org/a11y/atspi/null";

// Whether every window of the program whose application object is `root` is empty: a program
// that has joined the bus but not built its tree (Chromium until it turns its accessibility on)
// exposes nothing that could be focused.
std::expected<bool, CallError> windows_empty(GDBusConnection* bus, const ObjectRef& root,
                                             Steady::time_point deadline) {
    const auto windows = children(bus, root, deadline);
    if (!windows) return std::unexpected(windows.error());
    for (const auto& window : *windows) {
        const auto inside = children(bus, window, deadline);
        if (!inside && inside.error() == CallError::kTimedOut)
            return std::unexpected(inside.error());
        if (!inside) return false;  // asked no further; it may hold anything
        for (const auto& child : *inside) {
            if (child.second != kNullPath) return false;
        }
    }
    return true;
}

std::expected<bool, CallError> is_password(GDBusConnection* bus, const ObjectRef& object,
                                           Steady::time_point deadline) {
    auto reply = call(bus, object, kAccessible, "GetRole", nullptr, "(u)", deadline);
    if (!reply) return std::unexpected(reply.error());
    guint32 role = 0;
    g_variant_get(reply->get(), "(u)", &role);
    return role == kRolePasswordText;
}

// How many children `object` has; 0 when it does not say.
std::expected<int, CallError> child_count(GDBusConnection* bus, const ObjectRef& object,
                                          Steady::time_point deadline) {
    auto reply = call(bus, object, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", kAccessible, "ChildCount"), "(v)", deadline);
    if (!reply && reply.error() == CallError::kTimedOut) return std::unexpected(reply.error());
    if (!reply) return 0;
    GVariant* value = nullptr;
    g_variant_get(reply->get(), "(v)", &value);
    const int count =
        g_variant_is_of_type(value, G_VARIANT_TYPE_INT32) ? g_variant_get_int32(value) : 0;
    g_variant_unref(value);
    return count;
}

// The program embedded at `object` (a socket with one child that lives in another program), if
// any.
std::expected<std::optional<ObjectRef>, CallError> embedded_at(GDBusConnection* bus,
                                                               const ObjectRef& object,
                                                               Steady::time_point deadline) {
    const auto count = child_count(bus, object, deadline);
    if (!count) return std::unexpected(count.error());
    if (*count != 1) return std::nullopt;
    // A socket lists no children (GetChildren), yet gives its one child by its index.
    auto reply = call(bus, object, kAccessible, "GetChildAtIndex", g_variant_new("(i)", 0),
                      "((so))", deadline);
    if (!reply && reply.error() == CallError::kTimedOut) return std::unexpected(reply.error());
    if (!reply) return std::nullopt;
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    g_variant_get(reply->get(), "((&s&o))", &name, &path);
    if (object.first == name) return std::nullopt;
    return ObjectRef{name, path};
}

FocusSeen focus_in(GDBusConnection* bus, const ObjectRef& object, bool application, int hops,
                   Steady::time_point deadline);

// Depth first through the showing objects of the program that owns `root`, remembering its
// deepest focused object, whether one of its windows (the root's children) is active, and what
// the programs embedded in it say. For programs without the Collection interface, and for finding
// the embedded programs, which the Collection interface does not reach.
class Walk {
  public:
    Walk(GDBusConnection* bus, int hops, Steady::time_point deadline)
        : bus_(bus), hops_(hops), deadline_(deadline) {}

    FocusSeen from(const ObjectRef& root, bool application) {
        host_ = root.first;
        visit(root, 0);
        if (timed_out_ || nodes_ > kMaxNodes) return FocusSeen::kUnanswered;
        if (root_refused_) return FocusSeen::kNoTree;
        if (embedded_ == FocusSeen::kPassword) return FocusSeen::kPassword;
        if (best_depth_ >= 0) {
            const auto password = is_password(bus_, best_, deadline_);
            if (!password) {
                return password.error() == CallError::kTimedOut ? FocusSeen::kUnanswered
                                                                : FocusSeen::kNotYet;
            }
            return *password ? FocusSeen::kPassword : FocusSeen::kOther;
        }
        if (embedded_ == FocusSeen::kOther || embedded_ == FocusSeen::kNotYet) return embedded_;
        if (!application) return FocusSeen::kNotYet;
        if (windows_ == 0) return FocusSeen::kNoTree;
        return active_window_ ? FocusSeen::kNothing : FocusSeen::kNotYet;
    }

  private:
    void visit(const ObjectRef& object, int depth) {
        if (timed_out_ || ++nodes_ > kMaxNodes) return;
        if (object.first != host_) {
            if (hops_ < kMaxHops) embedded(focus_in(bus_, object, false, hops_ + 1, deadline_));
            return;
        }
        const auto bits = states(bus_, object, deadline_);
        if (!bits) {
            timed_out_ = bits.error() == CallError::kTimedOut;
            root_refused_ = depth == 0 && !timed_out_;
            return;
        }
        if (*bits == 0 && depth > 0) {
            // No state at all: a socket, where another program's objects hang (a web page's).
            const auto inner = embedded_at(bus_, object, deadline_);
            if (!inner) timed_out_ = true;
            if (inner && *inner && hops_ < kMaxHops) {
                embedded(focus_in(bus_, **inner, false, hops_ + 1, deadline_));
            }
            return;
        }
        if (depth > 0 && !has(*bits, kStateShowing)) return;
        if (depth == 1 && has(*bits, kStateActive)) active_window_ = true;
        if (has(*bits, kStateFocused) && depth > best_depth_) {
            best_depth_ = depth;
            best_ = object;
        }
        if (depth == kMaxDepth) return;
        const auto inner = children(bus_, object, deadline_);
        if (!inner) {
            timed_out_ = inner.error() == CallError::kTimedOut;
            return;
        }
        if (depth == 0) windows_ = static_cast<int>(inner->size());
        for (const auto& child : *inner) visit(child, depth + 1);
    }

    // Keeps the strongest of the embedded programs' answers: a password field, then another
    // focused object, then a focus not yet placed.
    void embedded(FocusSeen seen) {
        if (seen == FocusSeen::kUnanswered) timed_out_ = true;
        for (const FocusSeen rank : {FocusSeen::kPassword, FocusSeen::kOther, FocusSeen::kNotYet}) {
            if (embedded_ == rank) return;
            if (seen == rank) {
                embedded_ = seen;
                return;
            }
        }
    }

    GDBusConnection* bus_;
    int hops_;
    Steady::time_point deadline_;
    std::string host_;
    int nodes_ = 0;
    bool timed_out_ = false;
    bool root_refused_ = false;
    int windows_ = 0;
    bool active_window_ = false;
    int best_depth_ = -1;
    ObjectRef best_;
    FocusSeen embedded_ = FocusSeen::kNoTree;
};

// `application`: `object` is a program's root, whose children are its windows; otherwise it is
// the object through which a program is embedded in another.
FocusSeen focus_in(GDBusConnection* bus, const ObjectRef& object, bool application, int hops,
                   Steady::time_point deadline) {
    // Whether a window is active is asked first: a program that has taken in that the focus came
    // to it has both its window active and, then or a moment later, its focused object marked.
    std::optional<bool> active;
    // Where a window is active, only what is focused in it counts. A program that marks no window
    // active may mark a focused object in each of its windows (Chromium does, one in each of its
    // hidden ones too): then all of them count.
    Refs scopes{object};
    if (application) {
        auto windows = matching(bus, object, kStateActive, false, deadline);
        if (!windows && windows.error() == CallError::kTimedOut) return FocusSeen::kUnanswered;
        if (!windows) return Walk(bus, hops, deadline).from(object, application);
        if (windows->empty()) {
            // A program with no window on the bus, or none with anything in it, exposes nothing
            // that could be focused.
            const auto empty = windows_empty(bus, object, deadline);
            if (!empty) return FocusSeen::kUnanswered;
            if (*empty) return FocusSeen::kNoTree;
            active = false;
        } else {
            scopes = std::move(*windows);
            active = true;
        }
    }
    Refs focused;
    for (const auto& scope : scopes) {
        auto found = matching(bus, scope, kStateFocused, true, deadline);
        if (!found && found.error() == CallError::kTimedOut) return FocusSeen::kUnanswered;
        if (!found) return Walk(bus, hops, deadline).from(object, application);
        focused.insert(focused.end(), found->begin(), found->end());
    }
    if (focused.empty()) {
        if (active) return *active ? FocusSeen::kNothing : FocusSeen::kNotYet;
        // Embedded: the object itself may be what has the focus, or its host has not yet passed
        // the focus on.
        const auto bits = states(bus, object, deadline);
        if (!bits && bits.error() == CallError::kTimedOut) return FocusSeen::kUnanswered;
        return bits && has(*bits, kStateFocused) ? FocusSeen::kOther : FocusSeen::kNotYet;
    }
    // A password field among them decides. The tree's order puts a focused object's focused
    // descendants after it: the last is the one that takes what is typed, where the program marks
    // one chain.
    const ObjectRef& deepest = focused.back();
    for (const auto& each : focused) {
        const auto password = is_password(bus, each, deadline);
        if (!password && password.error() == CallError::kTimedOut) return FocusSeen::kUnanswered;
        // A refusal: the object went away since, as the focus moved on.
        if (!password && &each == &deepest) return FocusSeen::kNotYet;
        if (password && *password) return FocusSeen::kPassword;
    }
    if (hops == kMaxHops) return FocusSeen::kOther;
    const auto inner = embedded_at(bus, deepest, deadline);
    if (!inner) return FocusSeen::kUnanswered;
    if (!*inner) return FocusSeen::kOther;
    const auto seen = focus_in(bus, **inner, false, hops + 1, deadline);
    return seen == FocusSeen::kNoTree || seen == FocusSeen::kNothing ? FocusSeen::kOther : seen;
}

}  // namespace

FocusSeen focus_below(GDBusConnection* bus, const ObjectRef& root, Steady::time_point deadline) {
    return focus_in(bus, root, true, 0, deadline);
}

FocusSeen focus_by_walk(GDBusConnection* bus, const ObjectRef& root, Steady::time_point deadline) {
    return Walk(bus, 0, deadline).from(root, true);
}

}  // namespace qv::platform::atspi
