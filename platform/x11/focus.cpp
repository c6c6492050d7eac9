/*
 * Answers which window has the keyboard, whether two window ids belong to one top-level window,
 * and which paste-key program a window belongs to, and moves the focus on request. Public methods
 * take the mutex and then ask the X server afresh, so windows and managers may come and go between
 * calls. With a running window manager the answer starts from its _NET_ACTIVE_WINDOW and is
 * checked against the input focus; otherwise the input focus alone decides. Private helpers walk
 * up the window tree, and a window that vanishes on the way yields an empty result.
 */
#include "platform/x11/focus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>
#include <optional>

#include "platform/x11/paste_key_programs.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x_display.h"

namespace qv::platform {
namespace {

class X11Focus final : public Focus {
  public:
    // Takes over the connection, which the destructor closes. False makes XInternAtom create a
    // missing atom, so the atoms are usable even if no manager has started yet.
    explicit X11Focus(Display* display)
        : display_(display),
          root_(DefaultRootWindow(display)),
          net_active_window_(XInternAtom(display, "_NET_ACTIVE_WINDOW", False)),
          net_supporting_wm_check_(XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False)),
          wm_state_(XInternAtom(display, "WM_STATE", False)) {}

    ~X11Focus() override { XCloseDisplay(display_); }

    std::optional<NativeWindow> foreground_window() override {
        std::lock_guard lock(mutex_);
        if (window_manager_running()) {
            bool present = false;
            // A stored None counts as present, so a manager that reports no active window gives
            // nullopt here instead of falling through to the input focus.
            const auto active = window_property(root_, net_active_window_, &present);
            if (present) {
                if (!active || *active == None || !exists(*active)) return std::nullopt;
                // The manager names the window it activates before the server has moved the
                // keyboard focus into it; until then keys still go elsewhere.
                if (!input_focus_inside(*active)) return std::nullopt;
                return *active;
            }
            // A manager without _NET_ACTIVE_WINDOW: the input focus still tells.
        }
        Window focus = None;
        int revert_to = 0;
        XGetInputFocus(display_, &focus, &revert_to);
        // None and PointerRoot are special focus values, not windows, so they must not reach the
        // tree walk.
        if (focus == None || focus == PointerRoot || focus == root_) return std::nullopt;
        return client_window(focus);
    }

    // Two ids match when they sit under the same child of the root. If a frame F holds client C,
    // both F and C lead to F and compare equal. Identical ids return early without asking the
    // server, so true does not prove that the window still exists. A failed walk on either side
    // gives false.
    bool is_same_window(NativeWindow a, NativeWindow b) override {
        if (a == b) return true;
        std::lock_guard lock(mutex_);
        const auto top_a = child_of_root(a);
        const auto top_b = child_of_root(b);
        return top_a && top_b && *top_a == *top_b;
    }

    bool window_exists(NativeWindow window) override {
        if (window == None) return false;
        std::lock_guard lock(mutex_);
        return exists(window);
    }

    // With a manager, true means only that the request was sent; the manager may act later or
    // ignore it. Without one, true means that the raise and focus requests drew no X error.
    bool set_foreground_window(NativeWindow window) override {
        if (window == None) return false;
        std::lock_guard lock(mutex_);
        if (!exists(window)) return false;
        if (window_manager_running()) {
            // As a pager asks (source 2): the manager's focus-stealing rules are for applications.
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = net_active_window_;
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2;
            event.xclient.data.l[1] = CurrentTime;
            // Goes to the root with the substructure masks because the manager listens there, not
            // on the target window.
            XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask,
                       &event);
            // No reply is awaited, so without the flush the event could stay in Xlib's output
            // buffer.
            XFlush(display_);
            return true;
        }
        X11ErrorTrap trap(display_);  // a window that is not viewable is refused
        XRaiseWindow(display_, window);
        // RevertToPointerRoot sends the focus to PointerRoot if this window later becomes
        // unviewable; foreground_window() then reports nullopt.
        XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
        return !trap.failed();
    }

    std::optional<PasteKeyProgram> paste_key_program_of(NativeWindow window) override {
        if (window == None) return std::nullopt;
        std::lock_guard lock(mutex_);
        // The class hint is read from the client window, since a frame or an inner child need not
        // carry WM_CLASS.
        const auto client = client_window(window);
        if (!client) return std::nullopt;
        X11ReplyTrap trap(display_);
        XClassHint hint{};
        if (!XGetClassHint(display_, *client, &hint) || trap.failed()) return std::nullopt;
        auto program = paste_key_program_named(hint.res_name ? hint.res_name : "",
                                               hint.res_class ? hint.res_class : "");
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return program;
    }

  private:
    // The focus often rests on a child of the active window or on its frame, so the ids are not
    // compared directly but by their root children. Testing `top` first keeps two failed walks
    // from counting as a match.
    bool input_focus_inside(Window window) {
        Window focus = None;
        int revert_to = 0;
        XGetInputFocus(display_, &focus, &revert_to);
        if (focus == None || focus == PointerRoot || focus == root_) return false;
        const auto top = child_of_root(window);
        return top && child_of_root(focus) == top;
    }

    bool exists(Window window) {
        X11ReplyTrap trap(display_);
        XWindowAttributes attributes;
        const Status status = XGetWindowAttributes(display_, window, &attributes);
        return !trap.failed() && status != 0;
    }

    // A WINDOW-typed property holding one window. `present` tells whether the property exists at
    // all (a stored None is present).
    std::optional<Window> window_property(Window window, Atom property, bool* present = nullptr) {
        if (present) *present = false;
        X11ReplyTrap trap(display_);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Length is counted in 32-bit units, so 1 reads a single window id.
        const int status = XGetWindowProperty(display_, window, property, 0, 1, False, XA_WINDOW,
                                              &type, &format, &items, &after, &data);
        std::optional<Window> value;
        if (!trap.failed() && status == Success && type == XA_WINDOW && format == 32 &&
            items == 1 && data) {
            // Xlib hands back format-32 items as longs, 8 bytes each on 64-bit Linux, hence the
            // cast to unsigned long rather than to a 32-bit type.
            value = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
            if (present) *present = true;
        }
        if (data) XFree(data);
        return value;
    }

    bool has_property(Window window, Atom property) {
        X11ReplyTrap trap(display_);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Zero length fetches no value; the returned type alone tells, as it stays None when the
        // property is absent.
        const int status =
            XGetWindowProperty(display_, window, property, 0, 0, False, AnyPropertyType, &type,
                               &format, &items, &after, &data);
        if (data) XFree(data);
        return !trap.failed() && status == Success && type != None;
    }

    // A manager that died leaves its check property on the root window behind; only a check
    // window that exists and names itself counts.
    bool window_manager_running() {
        const auto check = window_property(root_, net_supporting_wm_check_);
        if (!check || *check == None) return false;
        const auto self = window_property(*check, net_supporting_wm_check_);
        return self && *self == *check;
    }

    std::optional<Window> parent_of(Window window) {
        X11ReplyTrap trap(display_);
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        const Status status = XQueryTree(display_, window, &root, &parent, &children, &count);
        // The child list is allocated by Xlib even though only the parent is wanted.
        if (children) XFree(children);
        if (trap.failed() || status == 0) return std::nullopt;
        return parent;
    }

    // The ancestor (or the window itself) that is a direct child of the root: the manager's frame
    // when there is one, else the application's top-level window.
    std::optional<Window> child_of_root(Window window) {
        if (window == None || window == root_) return std::nullopt;
        // The bound ends the walk if the tree keeps changing underneath it. With W inside client C
        // inside frame F, the steps are W, C, F, and F is returned because its parent is the root.
        for (int depth = 0; depth < 64; ++depth) {
            const auto parent = parent_of(window);
            if (!parent) return std::nullopt;
            if (*parent == root_ || *parent == None) return window;
            window = *parent;
        }
        return std::nullopt;
    }

    // The application's top-level window holding `window`: the nearest ancestor a manager has
    // marked with WM_STATE, else the direct child of the root.
    std::optional<NativeWindow> client_window(Window window) {
        for (int depth = 0; depth < 64; ++depth) {
            // Tested before climbing, so for W inside C inside F, with WM_STATE on C, the result
            // is C and not the frame F.
            if (has_property(window, wm_state_)) return window;
            const auto parent = parent_of(window);
            if (!parent) return std::nullopt;
            if (*parent == root_ || *parent == None) return window;
            window = *parent;
        }
        return std::nullopt;
    }

    // Held by the public methods around their server calls. It is not recursive, so the private
    // helpers rely on the caller's lock and must not call back into a public method that locks.
    std::mutex mutex_;
    Display* display_;
    Window root_;
    Atom net_active_window_;
    Atom net_supporting_wm_check_;
    Atom wm_state_;
};

}  // namespace

std::expected<std::unique_ptr<Focus>, std::string> open_x11_focus(const char* display_name) {
    auto opened = open_x_display(display_name);
    if (!opened) return std::unexpected(std::move(opened.error()));
    Display* display = *opened;
    // From here the X11Focus owns the display and closes it on destruction.
    return std::make_unique<X11Focus>(display);
}

}  // namespace qv::platform
