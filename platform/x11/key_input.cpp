#include "platform/x11/key_input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "base/debug_text.h"
#include "platform/x11/virtual_keys.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;

// After binding a keycode anew, clients need a moment to fetch the new map before a key on it
// arrives; the last keys typed need it too before the spare keys are unbound.
constexpr auto kRemapSettle = 5ms;
constexpr auto kFinalSettle = 50ms;

// The modifier keys, which the hotkey table leaves out.
std::optional<KeySym> modifier_keysym(std::uint16_t vk) {
    switch (vk) {
        case 0x10:
        case 0xA0:
            return XK_Shift_L;
        case 0xA1:
            return XK_Shift_R;
        case 0x11:
        case 0xA2:
            return XK_Control_L;
        case 0xA3:
            return XK_Control_R;
        case 0x12:
        case 0xA4:
            return XK_Alt_L;
        case 0xA5:
            return XK_Alt_R;
        case 0x5B:
            return XK_Super_L;
        case 0x5C:
            return XK_Super_R;
        default:
            return std::nullopt;
    }
}

KeySym keysym_of_character(char32_t c) {
    if (c == U'\r' || c == U'\n') return XK_Return;
    if (c == U'\t') return XK_Tab;
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return c;
    return 0x01000000 | c;
}

// One key press or release to make, and how many of the caller's events are done once it is.
struct Stroke {
    KeySym sym;
    bool press;
    bool typed;  // a character (may need a spare key), not a virtual key
    std::size_t events_done;
};

class X11KeyInput final : public KeyInput {
  public:
    explicit X11KeyInput(Display* display) : display_(display) {
        XDisplayKeycodes(display_, &min_keycode_, &max_keycode_);
        find_spare_keycodes();
    }
    ~X11KeyInput() override { XCloseDisplay(display_); }

    std::size_t send(std::span<const KeyEvent> events) override {
        if (events.empty()) return 0;
        std::lock_guard lock(mutex_);
        std::size_t taken = 0;
        const std::vector<Stroke> strokes = plan(events, taken);
        const std::vector<KeyCode> held = held_modifiers();
        for (KeyCode code : held) XTestFakeKeyEvent(display_, code, False, CurrentTime);
        const std::size_t done = play(strokes);
        for (KeyCode code : held) XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XSync(display_, False);
        return strokes.size() == done ? taken : strokes[done].events_done - 1;
    }

  private:
    // Turns the events into strokes, up to the first that cannot be made; `taken` is the number
    // of events the strokes cover.
    std::vector<Stroke> plan(std::span<const KeyEvent> events, std::size_t& taken) {
        std::vector<Stroke> strokes;
        std::optional<std::uint16_t> high;  // a surrogate waiting for its partner
        for (std::size_t i = 0; i < events.size(); ++i) {
            const KeyEvent& e = events[i];
            if (e.kind == KeyEvent::Kind::kVirtualKey) {
                auto sym = modifier_keysym(e.code);
                if (!sym) sym = keysym_of_virtual_key(e.code);
                if (!sym || XKeysymToKeycode(display_, *sym) == 0) break;
                strokes.push_back({*sym, !e.release, false, i + 1});
                taken = i + 1;
                continue;
            }
            const std::uint16_t u = e.code;
            if (u >= 0xd800 && u <= 0xdbff) {
                if (!e.release) high = u;
                taken = i + 1;
                continue;
            }
            char32_t c = u;
            if (u >= 0xdc00 && u <= 0xdfff) {
                if (!high) {
                    c = 0xfffd;
                } else {
                    c = 0x10000 + ((*high - 0xd800) << 10) + (u - 0xdc00);
                }
                if (e.release) high.reset();
            } else if (high) {
                high.reset();  // a lone high surrogate
            }
            strokes.push_back({keysym_of_character(c), !e.release, true, i + 1});
            taken = i + 1;
        }
        return strokes;
    }

    // The keycode that gives `sym` with no modifier down, if the map has one that is not a
    // spare key (whose binding changes under our hands).
    KeyCode plain_keycode(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        if (code == 0 || std::ranges::find(halves_[0], code) != halves_[0].end() ||
            std::ranges::find(halves_[1], code) != halves_[1].end()) {
            return 0;
        }
        return XkbKeycodeToKeysym(display_, code, 0, 0) == sym ? code : 0;
    }

    // Plays the strokes; returns how many were made.
    std::size_t play(const std::vector<Stroke>& strokes) {
        std::vector<std::pair<KeyCode, KeySym>> bound;  // spare keys bound in this send
        std::size_t half = 0;                           // which half of the spares binds next
        std::size_t i = 0;
        while (i < strokes.size()) {
            // The run of strokes up to the point where the current half runs out of keys.
            std::vector<KeySym> needed;
            std::size_t end = i;
            const auto& keys = halves_[half];
            for (; end < strokes.size(); ++end) {
                const Stroke& s = strokes[end];
                if (s.typed && !plain_keycode(s.sym) &&
                    std::ranges::find(needed, s.sym) == needed.end()) {
                    if (needed.size() == keys.size()) break;
                    needed.push_back(s.sym);
                }
            }
            if (end == i) break;  // no spare keys left for this character
            for (std::size_t k = 0; k < needed.size(); ++k) {
                bind(keys[k], needed[k]);
                bound.emplace_back(keys[k], needed[k]);
            }
            if (!needed.empty()) {
                XSync(display_, False);
                std::this_thread::sleep_for(kRemapSettle);
            }
            for (; i < end; ++i) {
                const Stroke& s = strokes[i];
                KeyCode code = s.typed ? plain_keycode(s.sym) : XKeysymToKeycode(display_, s.sym);
                if (code == 0) {
                    const auto it = std::ranges::find(needed, s.sym);
                    code = keys[it - needed.begin()];
                }
                XTestFakeKeyEvent(display_, code, s.press, CurrentTime);
            }
            XSync(display_, False);
            if (!needed.empty()) half = 1 - half;
        }
        if (!bound.empty()) {
            std::this_thread::sleep_for(kFinalSettle);
            unbind_spares();
        }
        return i;
    }

    void bind(KeyCode code, KeySym sym) {
        KeySym syms[2] = {sym, sym};
        XChangeKeyboardMapping(display_, code, 2, syms, 1);
        dirty_.push_back(code);
    }

    // Gives each spare key bound since the last unbind its empty mapping back.
    void unbind_spares() {
        std::ranges::sort(dirty_);
        dirty_.erase(std::unique(dirty_.begin(), dirty_.end()), dirty_.end());
        for (KeyCode code : dirty_) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(display_, code, 1, &none, 1);
        }
        dirty_.clear();
        XSync(display_, False);
    }

    // Keycodes with no symbol at all, split in two halves: a half is bound anew only while the
    // keys typed on the other half are being taken, so a client that fetches the map late still
    // finds each key's symbol. With fewer than two empty keycodes, characters no key carries
    // cannot be typed (the send stops there).
    void find_spare_keycodes() {
        int per = 0;
        const int count = max_keycode_ - min_keycode_ + 1;
        KeySym* map =
            XGetKeyboardMapping(display_, static_cast<KeyCode>(min_keycode_), count, &per);
        std::vector<KeyCode> spare;
        for (int k = 0; map && k < count; ++k) {
            bool empty = true;
            for (int s = 0; s < per; ++s) empty = empty && map[k * per + s] == NoSymbol;
            if (empty) spare.push_back(static_cast<KeyCode>(min_keycode_ + k));
        }
        if (map) XFree(map);
        if (spare.size() < 2) return;
        const std::size_t mid = spare.size() / 2;
        halves_[0].assign(spare.begin(), spare.begin() + mid);
        halves_[1].assign(spare.begin() + mid, spare.end());
    }

    // The modifier keys down now (not the locks), to lift while the events go out.
    std::vector<KeyCode> held_modifiers() {
        char keys[32];
        XQueryKeymap(display_, keys);
        XModifierKeymap* modifiers = XGetModifierMapping(display_);
        std::vector<KeyCode> held;
        for (int m = 0; modifiers && m < 8; ++m) {
            if (m == LockMapIndex) continue;
            for (int k = 0; k < modifiers->max_keypermod; ++k) {
                const KeyCode code = modifiers->modifiermap[m * modifiers->max_keypermod + k];
                if (code == 0 || !(keys[code / 8] & (1 << (code % 8)))) continue;
                const KeySym sym = XkbKeycodeToKeysym(display_, code, 0, 0);
                if (sym == XK_Num_Lock || sym == XK_Caps_Lock || sym == XK_Shift_Lock) continue;
                if (std::ranges::find(held, code) == held.end()) held.push_back(code);
            }
        }
        if (modifiers) XFreeModifiermap(modifiers);
        return held;
    }

    std::mutex mutex_;
    Display* display_;
    int min_keycode_ = 8, max_keycode_ = 255;
    std::vector<KeyCode> halves_[2];
    std::vector<KeyCode> dirty_;
};

}  // namespace

std::expected<std::unique_ptr<KeyInput>, std::string> open_x11_key_input(const char* display_name) {
    Display* display = XOpenDisplay(display_name);
    if (!display) {
        const char* shown = display_name ? display_name : XDisplayName(nullptr);
        return std::unexpected(fmt::format("Cannot open X display {}", debug_quote(shown)));
    }
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        XCloseDisplay(display);
        return std::unexpected("The X server lacks the XTEST extension");
    }
    return std::make_unique<X11KeyInput>(display);
}

}  // namespace qv::platform
