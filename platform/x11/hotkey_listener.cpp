#include "platform/x11/hotkey_listener.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fmt/format.h>

#include <array>
#include <atomic>
#include <map>

#include "platform/x11/keyboard_map.h"
#include "platform/x11/virtual_keys.h"
#include "platform/x11/x11_error_trap.h"
#include "platform/x11/x_display.h"

namespace qv::platform {
namespace {

struct Grab {
    KeyCode keycode = 0;
    unsigned int modifiers = 0;  // X modifier mask, without the lock bits
};

class X11HotkeyListener final : public HotkeyListener {
  public:
    // `opened`: the display, or why none could be opened.
    explicit X11HotkeyListener(std::expected<Display*, std::string> opened)
        : display_(opened.value_or(nullptr)), root_(display_ ? DefaultRootWindow(display_) : None) {
        if (!opened) {
            no_display_text_ = fmt::format("{}; the global hotkey needs an X11 session or XWayland",
                                           opened.error());
        }
    }

    ~X11HotkeyListener() override {
        if (!display_) return;
        for (const auto& [id, grab] : grabs_) ungrab(grab);
        XCloseDisplay(display_);
    }

    bool register_hotkey(int id, std::uint32_t modifiers, std::uint32_t vk) override {
        if (!display_) return fail(kErrorNotSupported);
        if (grabs_.contains(id)) return fail(kErrorHotkeyAlreadyRegistered);
        if (modifiers & ~(kModAlt | kModControl | kModShift | kModWin)) {
            return fail(kErrorInvalidParameter);
        }
        const KeyCode keycode = key_of(vk);
        if (keycode == 0) return fail(kErrorInvalidParameter);

        read_modifier_masks();
        const Grab grab{keycode, x_modifiers(modifiers)};
        // Another client's grab of the same keys is refused asynchronously, with BadAccess.
        if (const unsigned char error = grab_keys(grab)) {
            ungrab(grab);
            return fail(error == BadAccess ? kErrorHotkeyAlreadyRegistered
                                           : kErrorInvalidParameter);
        }
        grabs_[id] = grab;
        return true;
    }

    bool unregister_hotkey(int id) override {
        const auto it = grabs_.find(id);
        if (it == grabs_.end()) return fail(kErrorHotkeyNotRegistered);
        ungrab(it->second);
        grabs_.erase(it);
        return true;
    }

    std::uint32_t last_error() const override { return last_error_; }

    std::optional<std::string> error_text(std::uint32_t code) const override {
        switch (code) {
            case kErrorNotSupported:
                return no_display_text_;
            case kErrorInvalidParameter:
                return "This key cannot be grabbed on this X display: it has no key symbol, or no "
                       "key of the keyboard produces it";
            default:
                return std::nullopt;
        }
    }

    std::optional<QueuedMessage> peek_message() override {
        if (display_ && XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            return message_of(event);
        }
        if (quit_.exchange(false)) return QueuedMessage{.message = kWmQuit};
        return std::nullopt;
    }

    void dispatch_message() override {}

    void post_quit() override { quit_.store(true); }

  private:
    // The key the user presses for `vk`, whichever group is active when they do (a passive grab
    // does not look at the group): the key whose symbol it is in any group of the layout, at its
    // first level if one is there; else, for a letter or a digit that no group has (a Cyrillic
    // layout alone), the key a US keyboard has it on. Letters and digits are looked for in the
    // typing block only, where the layouts put them: a spare key another program bound to a
    // letter for a moment is no key the user can press. 0 when there is none.
    KeyCode key_of(std::uint32_t vk) {
        const auto keysym = keysym_of_virtual_key(vk);
        if (!keysym) return 0;
        const auto us_name = us_key_name_of_virtual_key(vk);
        const KeyboardMap keyboard(display_, true);
        if (!keyboard.read()) return XKeysymToKeycode(display_, *keysym);
        const auto skip = [&](KeyCode code) {
            return us_name && keyboard.has_names() && !is_typing_block_key(keyboard.name_of(code));
        };
        if (const auto found = keyboard.find_plain(*keysym, skip)) return found->code;
        if (const KeyCode code = keyboard.find_anywhere(*keysym, skip)) return code;
        return us_name ? keyboard.key_named(*us_name) : 0;
    }

    bool fail(std::uint32_t code) {
        last_error_ = code;
        return false;
    }

    QueuedMessage message_of(XEvent& event) {
        if (event.type == MappingNotify) {
            XRefreshKeyboardMapping(&event.xmapping);
            return QueuedMessage{.message = 0};
        }
        if (event.type != KeyPress) return QueuedMessage{.message = 0};
        const unsigned int held = event.xkey.state & ~(LockMask | num_lock_mask_);
        for (const auto& [id, grab] : grabs_) {
            if (grab.keycode == event.xkey.keycode && (held & kNamedModifiers) == grab.modifiers) {
                return QueuedMessage{kWmHotkey, id, static_cast<std::uint32_t>(event.xkey.time)};
            }
        }
        return QueuedMessage{.message = 0, .time = static_cast<std::uint32_t>(event.xkey.time)};
    }

    // The first error of the grabs, or 0.
    unsigned char grab_keys(const Grab& grab) {
        X11ErrorTrap trap(display_);
        for (unsigned int locks : lock_variants()) {
            XGrabKey(display_, grab.keycode, grab.modifiers | locks, root_, False, GrabModeAsync,
                     GrabModeAsync);
        }
        return trap.first_error();
    }

    void ungrab(const Grab& grab) {
        X11ErrorTrap trap(display_);  // a grab that was refused is not ours to release
        for (unsigned int locks : lock_variants()) {
            XUngrabKey(display_, grab.keycode, grab.modifiers | locks, root_);
        }
    }

    // Which of Mod1..Mod5 carry Num Lock, Alt and Super on this keyboard.
    void read_modifier_masks() {
        num_lock_mask_ = 0;
        alt_mask_ = Mod1Mask;
        super_mask_ = Mod4Mask;
        XModifierKeymap* map = XGetModifierMapping(display_);
        if (!map) return;
        const KeyCode num_lock = XKeysymToKeycode(display_, XK_Num_Lock);
        const KeyCode alt = XKeysymToKeycode(display_, XK_Alt_L);
        const KeyCode super = XKeysymToKeycode(display_, XK_Super_L);
        for (int modifier = Mod1MapIndex; modifier <= Mod5MapIndex; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                const KeyCode code = map->modifiermap[modifier * map->max_keypermod + k];
                if (code == 0) continue;
                if (code == num_lock) num_lock_mask_ = 1u << modifier;
                if (code == alt) alt_mask_ = 1u << modifier;
                if (code == super) super_mask_ = 1u << modifier;
            }
        }
        XFreeModifiermap(map);
    }

    unsigned int x_modifiers(std::uint32_t modifiers) const {
        unsigned int mask = 0;
        if (modifiers & kModControl) mask |= ControlMask;
        if (modifiers & kModShift) mask |= ShiftMask;
        if (modifiers & kModAlt) mask |= alt_mask_;
        if (modifiers & kModWin) mask |= super_mask_;
        return mask;
    }

    // The combination is grabbed once for each state of Caps Lock and Num Lock.
    std::array<unsigned int, 4> lock_variants() const {
        return {0u, LockMask, num_lock_mask_, LockMask | num_lock_mask_};
    }

    static constexpr unsigned int kNamedModifiers =
        ShiftMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

    Display* display_;
    Window root_;
    std::map<int, Grab> grabs_;
    std::uint32_t last_error_ = 0;
    std::string no_display_text_;
    std::atomic<bool> quit_{false};
    unsigned int num_lock_mask_ = 0;
    unsigned int alt_mask_ = Mod1Mask;
    unsigned int super_mask_ = Mod4Mask;
};

}  // namespace

X11HotkeyListeners::X11HotkeyListeners(std::string display_name)
    : display_name_(std::move(display_name)) {}

std::unique_ptr<HotkeyListener> X11HotkeyListeners::make_listener() {
    return std::make_unique<X11HotkeyListener>(open_x_display(display_name_.c_str()));
}

}  // namespace qv::platform
