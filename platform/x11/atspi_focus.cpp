#include "platform/x11/atspi_focus.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::platform::atspi {
namespace {

// The protocol's StateType, Role and TextBoundaryType numbers, and the Collection interface's
// match and sort kinds.
constexpr unsigned kStateActive = 1;
constexpr unsigned kStateFocused = 12;
constexpr unsigned kStateShowing = 25;
constexpr unsigned kStateVisible = 30;
constexpr unsigned kRolePasswordText = 40;
constexpr unsigned kRoleText = 61;
constexpr unsigned kRoleEntry = 79;
constexpr unsigned kRolePushButton = 43;
constexpr unsigned kRoleToggleButton = 62;
constexpr guint32 kBoundaryLineStart = 5;
constexpr gint32 kMatchAll = 1;
constexpr guint32 kSortCanonical = 1;

constexpr int kMaxDepth = 64;  // a walk deeper is cut off, with no answer
constexpr int kMaxHops = 4;    // programs embedded in one another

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

std::expected<std::uint64_t, CallError> bits_in(std::expected<Variant, CallError> reply) {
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

std::expected<std::uint64_t, CallError> states(GDBusConnection* bus, const ObjectRef& object,
                                               Steady::time_point deadline) {
    return bits_in(call(bus, object, kAccessible, "GetState", nullptr, "(au)", deadline));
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

std::expected<unsigned, CallError> role_in(std::expected<Variant, CallError> reply) {
    if (!reply) return std::unexpected(reply.error());
    guint32 role = 0;
    g_variant_get(reply->get(), "(u)", &role);
    return role;
}

std::expected<unsigned, CallError> role_of(GDBusConnection* bus, const ObjectRef& object,
                                           Steady::time_point deadline) {
    return role_in(call(bus, object, kAccessible, "GetRole", nullptr, "(u)", deadline));
}

// Whether the text field `object` shows one character over and over in place of what it holds,
// as a field does that hides what is typed: GTK 4 gives an entry whose text is hidden the role of
// any text field, and only its text as shown (one invisible character for each character) tells
// it apart. An empty field shows nothing, and so tells nothing.
std::expected<bool, CallError> hides_its_text(GDBusConnection* bus, const ObjectRef& object,
                                              Steady::time_point deadline) {
    constexpr const char* kText = "org.a11y.atspi.Text";
    auto shown = call(bus, object, kText, "GetTextAtOffset",
                      g_variant_new("(iu)", 0, kBoundaryLineStart), "(sii)", deadline);
    if (!shown && shown.error() == CallError::kTimedOut) return std::unexpected(shown.error());
    if (!shown) return false;  // no text interface, or not this call: nothing to compare
    const gchar* line = nullptr;
    gint32 start = 0;
    gint32 end = 0;
    g_variant_get(shown->get(), "(&sii)", &line, &start, &end);
    if (!*line || !g_utf8_validate(line, -1, nullptr)) return false;
    const gunichar first = g_utf8_get_char(line);
    for (const gchar* at = line; *at; at = g_utf8_next_char(at)) {
        if (g_utf8_get_char(at) != first) return false;
    }
    auto held =
        call(bus, object, kText, "GetText", g_variant_new("(ii)", start, end), "(s)", deadline);
    if (!held && held.error() == CallError::kTimedOut) return std::unexpected(held.error());
    if (!held) return false;
    const gchar* text = nullptr;
    g_variant_get(held->get(), "(&s)", &text);
    return g_strcmp0(text, line) != 0;
}

// Whether `object` is a password field: by its role, or a text field that hides its text.
std::expected<bool, CallError> is_password(GDBusConnection* bus, const ObjectRef& object,
                                           Steady::time_point deadline) {
    const auto role = role_of(bus, object, deadline);
    if (!role) return std::unexpected(role.error());
    if (*role == kRolePasswordText) return true;
    if (*role != kRoleText && *role != kRoleEntry) return false;
    return hides_its_text(bus, object, deadline);
}

// How many children `object` has.
std::expected<int, CallError> child_count(GDBusConnection* bus, const ObjectRef& object,
                                          Steady::time_point deadline) {
    auto reply = call(bus, object, "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", kAccessible, "ChildCount"), "(v)", deadline);
    if (!reply) return std::unexpected(reply.error());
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
    if (!reply) return std::unexpected(reply.error());
    const gchar* name = nullptr;
    const gchar* path = nullptr;
    g_variant_get(reply->get(), "((&s&o))", &name, &path);
    if (object.first == name || g_strcmp0(path, kNullPath) == 0) return std::nullopt;
    return ObjectRef{name, path};
}

// The focused object `object`, as asked; a question not answered in time marks `facts` late.
Focused focused_as(GDBusConnection* bus, const ObjectRef& object, Steady::time_point deadline,
                   FocusFacts& facts) {
    const auto password = is_password(bus, object, deadline);
    if (!password) {
        facts.late = facts.late || password.error() == CallError::kTimedOut;
        return Focused::kGone;
    }
    return *password ? Focused::kPassword : Focused::kOther;
}

// Notes in `facts` a question that failed: late, or refused (the tree is then read in part).
void note_failure(CallError error, FocusFacts& facts) {
    if (error == CallError::kTimedOut) {
        facts.late = true;
    } else {
        facts.partial = true;
    }
}

FocusSeen focus_in(GDBusConnection* bus, const ObjectRef& object, bool application, int hops,
                   Steady::time_point deadline);

// Through the objects that the program owning `root` shows, a level of the tree at a time (the
// questions about one level all sent at once), noting its focused objects, which of its windows
// (the root's children) are active, what the programs embedded in it say and, where nothing is
// focused, whether a field that may be a password field is shown. For programs without the
// Collection interface, and for finding the embedded programs and the fields shown, which that
// interface does not reach.
class Walk {
  public:
    Walk(GDBusConnection* bus, int hops, Steady::time_point deadline, int max_objects = kMaxObjects)
        : bus_(bus), hops_(hops), deadline_(deadline), max_objects_(max_objects) {}

    FocusFacts from(const ObjectRef& root, bool application) {
        host_ = root.first;
        facts_.application = application;
        const auto bits = states(bus_, root, deadline_);
        if (!bits) {
            // A program's name that holds no tree exposes nothing; an embedded object that is
            // gone leaves the answer open.
            if (bits.error() == CallError::kRefused && application) {
                facts_.exposes_nothing = true;
            } else {
                note_failure(bits.error(), facts_);
            }
            return facts_;
        }
        shown_.push_back({root, *bits, kNoWindow, kNoParent, 0, kStateShowing, {}});
        walk();
        if (facts_.late) return facts_;
        for (const auto& [object, window] : elsewhere_) {
            embed(object, window);
            if (facts_.late) return facts_;
        }
        facts_.exposes_nothing = application && windows_ == 0 && !facts_.partial;
        facts_.any_active = application && any_active_;
        for (const auto& [seen, window] : embedded_) {
            if (counts(window)) facts_.embedded.push_back(seen);
        }
        std::vector<int> in_order;
        tree_order(0, in_order);
        for (const int i : in_order) {
            const auto& object = shown_[static_cast<std::size_t>(i)];
            if (!has(object.bits, kStateFocused) || !counts(object.window)) continue;
            facts_.focused.push_back(focused_as(bus_, object.object, deadline_, facts_));
            if (facts_.late || facts_.focused.back() != Focused::kOther) return facts_;
        }
        if (application && facts_.focused.empty() && facts_.embedded.empty() && !facts_.partial) {
            facts_.shown = fields_shown();
        }
        return facts_;
    }

  private:
    static constexpr int kNoWindow = -1;
    static constexpr int kNoParent = -1;

    // The root, or an object walked into.
    struct ShownObject {
        ObjectRef object;
        std::uint64_t bits;
        int window;
        int parent;  // its index in shown_
        int depth;
        unsigned walks_by;          // the state its children need to be walked
        std::vector<int> children;  // those walked into, in its order
    };

    // A child listed, to be asked its states.
    struct Listed {
        ObjectRef object;
        int parent;
        int window;
    };

    // Where a window is active, only what is in it counts; a program that marks no window active
    // may mark a focused object in each of its windows: then all of them count.
    bool counts(int window) const {
        if (!facts_.application || !any_active_) return true;
        return window != kNoWindow && active_[static_cast<std::size_t>(window)];
    }

    ShownObject& at(int i) { return shown_[static_cast<std::size_t>(i)]; }

    void walk() {
        std::vector<int> level{0};
        while (!level.empty()) {
            std::vector<ObjectRef> asked;
            for (const int i : level) {
                if (at(i).depth == kMaxDepth) {
                    facts_.late = true;  // too deep to read whole
                    return;
                }
                asked.push_back(at(i).object);
            }
            auto lists = call_each(bus_, asked, kAccessible, "GetChildren", "(a(so))", deadline_);
            std::vector<Listed> listed;
            for (std::size_t k = 0; k < level.size(); ++k) {
                const int parent = level[k];
                const auto inner = refs_in(std::move(lists[k]));
                if (!inner) {
                    note_failure(inner.error(), facts_);
                    if (facts_.late) return;
                    continue;
                }
                if (at(parent).depth == 0) {
                    windows_ = static_cast<int>(inner->size());
                    active_.assign(inner->size(), false);
                }
                for (std::size_t i = 0; i < inner->size(); ++i) {
                    const ObjectRef& child = (*inner)[i];
                    if (++nodes_ > max_objects_) {
                        facts_.late = true;
                        return;
                    }
                    const int window =
                        at(parent).depth == 0 ? static_cast<int>(i) : at(parent).window;
                    if (child.second == kNullPath) continue;  // a child not built: no object there
                    if (child.first != host_) {
                        elsewhere_.emplace_back(child, window);
                    } else {
                        listed.push_back({child, parent, window});
                    }
                }
            }
            level = next_level(listed);
            if (facts_.late) return;
        }
    }

    // Asks the children `listed` their states and keeps those to walk into.
    std::vector<int> next_level(const std::vector<Listed>& listed) {
        std::vector<ObjectRef> asked;
        for (const auto& child : listed) asked.push_back(child.object);
        auto replies = call_each(bus_, asked, kAccessible, "GetState", "(au)", deadline_);
        std::vector<std::optional<std::uint64_t>> bits(listed.size());
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const auto child_bits = bits_in(std::move(replies[i]));
            if (!child_bits) {
                // Gone since it was listed, or not there yet: what it holds is not known.
                note_failure(child_bits.error(), facts_);
                if (facts_.late) return {};
                continue;
            }
            bits[i] = *child_bits;
        }
        // GTK 4 marks its windows showing and nothing inside them: a window none of whose
        // children shows is walked by what it marks visible.
        std::map<int, unsigned> walks_by;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const int parent = listed[i].parent;
            if (!walks_by.contains(parent)) {
                walks_by[parent] = at(parent).depth == 1 ? kStateVisible : at(parent).walks_by;
            }
            if (bits[i] && has(*bits[i], kStateShowing)) walks_by[parent] = at(parent).walks_by;
        }
        std::vector<int> level;
        for (std::size_t i = 0; i < listed.size(); ++i) {
            if (!bits[i]) continue;
            const Listed& child = listed[i];
            if (*bits[i] == 0) {
                // No state at all: a socket, where another program's objects hang (a web page's).
                const auto embedded_program = embedded_at(bus_, child.object, deadline_);
                if (!embedded_program) {
                    note_failure(embedded_program.error(), facts_);
                    if (facts_.late) return {};
                } else if (*embedded_program) {
                    elsewhere_.emplace_back(**embedded_program, child.window);
                }
                continue;
            }
            const unsigned needed = walks_by[child.parent];
            if (!has(*bits[i], needed)) continue;
            const int index = static_cast<int>(shown_.size());
            const int depth = at(child.parent).depth + 1;
            shown_.push_back(
                {child.object, *bits[i], child.window, child.parent, depth, needed, {}});
            at(child.parent).children.push_back(index);
            if (depth == 1 && child.window != kNoWindow) {
                active_[static_cast<std::size_t>(child.window)] = has(*bits[i], kStateActive);
                any_active_ = any_active_ || has(*bits[i], kStateActive);
            }
            level.push_back(index);
        }
        return level;
    }

    // The objects below and at `i` in the tree's order, a parent before its children.
    void tree_order(int i, std::vector<int>& out) {
        out.push_back(i);
        for (const int child : at(i).children) tree_order(child, out);
    }

    // Whether a field that may be a password field is shown where the focus could go: one by its
    // role, a text field that hides what it holds, or a text field that holds a button, as
    // libadwaita's password row holds the button that shows its text (GTK shows that row as a
    // plain text field, and an empty one hides nothing yet).
    Shown fields_shown() {
        std::vector<int> counted;
        std::vector<ObjectRef> asked;
        for (std::size_t i = 1; i < shown_.size(); ++i) {
            if (!counts(shown_[i].window)) continue;
            counted.push_back(static_cast<int>(i));
            asked.push_back(shown_[i].object);
        }
        auto replies = call_each(bus_, asked, kAccessible, "GetRole", "(u)", deadline_);
        std::vector<unsigned> roles(shown_.size(), 0);
        for (std::size_t k = 0; k < counted.size(); ++k) {
            const auto role = role_in(std::move(replies[k]));
            if (!role) {
                note_failure(role.error(), facts_);
                return Shown::kNotLooked;
            }
            if (*role == kRolePasswordText) return Shown::kPassword;
            roles[static_cast<std::size_t>(counted[k])] = *role;
        }
        const auto text_field = [&](int i) {
            const unsigned role = roles[static_cast<std::size_t>(i)];
            return role == kRoleText || role == kRoleEntry;
        };
        for (const int i : counted) {
            const unsigned role = roles[static_cast<std::size_t>(i)];
            if (role == kRolePushButton || role == kRoleToggleButton) {
                for (int up = at(i).parent; up > 0; up = at(up).parent) {
                    if (text_field(up)) return Shown::kPassword;
                }
            }
            if (!text_field(i)) continue;
            const auto hides = hides_its_text(bus_, at(i).object, deadline_);
            if (!hides) {
                note_failure(hides.error(), facts_);
                return Shown::kNotLooked;
            }
            if (*hides) return Shown::kPassword;
        }
        return Shown::kNone;
    }

    // What the program embedded at `object` says; past the hops followed, it is not asked, and
    // leaves the answer open.
    void embed(const ObjectRef& object, int window) {
        const FocusSeen seen = hops_ < kMaxHops
                                   ? focus_in(bus_, object, false, hops_ + 1, deadline_)
                                   : FocusSeen::kNotYet;
        if (seen == FocusSeen::kUnanswered) facts_.late = true;
        embedded_.emplace_back(seen, window);
    }

    GDBusConnection* bus_;
    int hops_;
    Steady::time_point deadline_;
    int max_objects_;
    std::string host_;
    FocusFacts facts_;
    int nodes_ = 0;
    int windows_ = 0;
    std::vector<bool> active_;  // by window, in the root's order
    bool any_active_ = false;
    std::vector<ShownObject> shown_;  // the root first, each object after its parent
    std::vector<std::pair<ObjectRef, int>> elsewhere_;  // objects of embedded programs
    std::vector<std::pair<FocusSeen, int>> embedded_;
};

// The facts through the Collection interface, in a few round trips; nullopt where the program
// lacks it (it is walked then).
std::optional<FocusFacts> collected(GDBusConnection* bus, const ObjectRef& object, bool application,
                                    int hops, Steady::time_point deadline) {
    FocusFacts facts;
    facts.application = application;
    // Whether a window is active is asked first: a program that has taken in that the focus came
    // to it has both its window active and, then or a moment later, its focused object marked.
    // Where a window is active, only what is focused in it counts. A program that marks no window
    // active may mark a focused object in each of its windows (Chromium does, one in each of its
    // hidden ones too): then all of them count.
    Refs scopes{object};
    if (application) {
        auto windows = matching(bus, object, kStateActive, false, deadline);
        if (!windows && windows.error() == CallError::kRefused) return std::nullopt;
        if (!windows) {
            note_failure(windows.error(), facts);
            return facts;
        }
        if (windows->empty()) {
            // A program with no window on the bus, or none with anything in it, exposes nothing
            // that could be focused.
            const auto empty = windows_empty(bus, object, deadline);
            if (!empty) {
                note_failure(empty.error(), facts);
                return facts;
            }
            facts.exposes_nothing = *empty;
            if (*empty) return facts;
        } else {
            scopes = std::move(*windows);
            facts.any_active = true;
        }
    }
    Refs focused;
    for (const auto& scope : scopes) {
        auto found = matching(bus, scope, kStateFocused, true, deadline);
        if (!found && found.error() == CallError::kRefused) return std::nullopt;
        if (!found) {
            note_failure(found.error(), facts);
            return facts;
        }
        focused.insert(focused.end(), found->begin(), found->end());
    }
    if (focused.empty() && !application) {
        // Embedded: the object itself may be what has the focus.
        const auto bits = states(bus, object, deadline);
        if (!bits) {
            note_failure(bits.error(), facts);
            return facts;
        }
        if (has(*bits, kStateFocused)) focused.push_back(object);
    }
    for (const auto& each : focused) {
        facts.focused.push_back(focused_as(bus, each, deadline, facts));
        if (facts.late || facts.focused.back() != Focused::kOther) return facts;
    }
    if (focused.empty() || hops == kMaxHops) return facts;
    // The last focused object may be where a program is embedded (a web page's frame).
    const auto inner = embedded_at(bus, focused.back(), deadline);
    if (!inner) {
        note_failure(inner.error(), facts);
        return facts;
    }
    if (*inner) facts.at_focus = focus_in(bus, **inner, false, hops + 1, deadline);
    return facts;
}

// `application`: `object` is a program's root, whose children are its windows; otherwise it is
// the object through which a program is embedded in another.
FocusSeen focus_in(GDBusConnection* bus, const ObjectRef& object, bool application, int hops,
                   Steady::time_point deadline) {
    auto facts = collected(bus, object, application, hops, deadline);
    return decide(facts ? *facts : Walk(bus, hops, deadline).from(object, application));
}

}  // namespace

FocusSeen focus_below(GDBusConnection* bus, const ObjectRef& root, Steady::time_point deadline) {
    return focus_in(bus, root, true, 0, deadline);
}

FocusSeen focus_by_walk(GDBusConnection* bus, const ObjectRef& root, Steady::time_point deadline,
                        int max_objects) {
    return decide(Walk(bus, 0, deadline, max_objects).from(root, true));
}

}  // namespace qv::platform::atspi
