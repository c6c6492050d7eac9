#include "platform/x11/key_input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/x11/virtual_keys.h"
#include "platform/x11/x_display.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;

// A client looks a key up in the map as it is when the client gets to the key, which may be a
// while after it was sent. So a spare key is bound anew only once it has been left alone for a
// while, and a short settle follows each rebinding; the spare keys keep their bindings for longer
// after the last send, so that a client slow to take the last keys still finds their symbols (and
// the next send can reuse them).
constexpr auto kQuietBeforeRebind = 100ms;
constexpr auto kRemapSettle = 2ms;
constexpr auto kUnbindAfter = 500ms;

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
        unbinder_ = std::thread([this] { unbind_when_idle(); });
    }
    ~X11KeyInput() override {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        idle_.notify_all();
        unbinder_.join();
        XCloseDisplay(display_);
    }

    std::size_t send(std::span<const KeyEvent> events) override {
        if (events.empty()) return 0;
        std::lock_guard lock(mutex_);
        std::size_t taken = 0;
        const std::vector<Stroke> strokes = plan(events, taken);
        char down[32];
        XQueryKeymap(display_, down);
        const std::vector<KeyCode> held = held_modifiers(down);
        for (KeyCode code : held) XTestFakeKeyEvent(display_, code, False, CurrentTime);
        for (KeyCode code : held_keys_pressed_by(strokes, held, down)) {
            XTestFakeKeyEvent(display_, code, False, CurrentTime);
        }
        const std::size_t done = play(strokes);
        for (KeyCode code : held) XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XSync(display_, False);
        if (any_bound()) {
            unbind_at_ = std::chrono::steady_clock::now() + kUnbindAfter;
            idle_.notify_all();
        }
        return strokes.size() == done ? taken : strokes[done].events_done - 1;
    }

  private:
    struct SpareKey {
        KeyCode code;
        KeySym sym = NoSymbol;  // bound now
        std::uint64_t last_used = 0;
        std::chrono::steady_clock::time_point last_sent{};
    };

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
                c = high ? 0x10000 + ((*high - 0xd800) << 10) + (u - 0xdc00) : 0xfffd;
                if (e.release) high.reset();
            } else if (high) {
                high.reset();  // a lone high surrogate
            }
            strokes.push_back({keysym_of_character(c), !e.release, true, i + 1});
            taken = i + 1;
        }
        return strokes;
    }

    bool is_spare(KeyCode code) const {
        return std::ranges::any_of(spares_, [code](const SpareKey& k) { return k.code == code; });
    }

    bool any_bound() const {
        return std::ranges::any_of(spares_, [](const SpareKey& k) { return k.sym != NoSymbol; });
    }

    // The keycode that gives `sym` with no modifier down, if the map has one that is not a
    // spare key.
    KeyCode plain_keycode(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        if (code == 0 || is_spare(code)) return 0;
        return XkbKeycodeToKeysym(display_, code, 0, 0) == sym ? code : 0;
    }

    SpareKey* bound_to(KeySym sym) {
        for (auto& key : spares_) {
            if (key.sym == sym) return &key;
        }
        return nullptr;
    }

    // Plays the strokes in runs: before each run, the characters it needs that no key carries
    // are bound to the spare keys used longest ago (none of them used in the run itself, each
    // quiet for a while), then the map settles. Returns how many strokes were made.
    std::size_t play(const std::vector<Stroke>& strokes) {
        std::size_t i = 0;
        while (i < strokes.size()) {
            // What each spare key will carry during the run: its binding now, or the new one.
            std::map<KeySym, SpareKey*> carried;
            for (auto& key : spares_) {
                if (key.sym != NoSymbol) carried[key.sym] = &key;
            }
            std::vector<SpareKey*> in_run;
            std::vector<std::pair<SpareKey*, KeySym>> to_bind;
            std::size_t end = i;
            for (; end < strokes.size(); ++end) {
                const Stroke& s = strokes[end];
                if (!s.typed || plain_keycode(s.sym)) continue;
                if (const auto it = carried.find(s.sym); it != carried.end()) {
                    if (std::ranges::find(in_run, it->second) == in_run.end()) {
                        in_run.push_back(it->second);
                    }
                    continue;
                }
                SpareKey* oldest = nullptr;
                for (auto& key : spares_) {
                    if (std::ranges::find(in_run, &key) != in_run.end()) continue;
                    if (!oldest || key.last_used < oldest->last_used) oldest = &key;
                }
                if (!oldest) break;  // every spare key is taken in this run
                std::erase_if(carried, [&](const auto& entry) { return entry.second == oldest; });
                carried[s.sym] = oldest;
                in_run.push_back(oldest);
                to_bind.emplace_back(oldest, s.sym);
            }
            if (end == i) break;  // not even one spare key for this character
            auto quiet = std::chrono::steady_clock::time_point{};
            for (const auto& [key, sym] : to_bind) {
                quiet = std::max(quiet, key->last_sent + kQuietBeforeRebind);
            }
            if (!to_bind.empty()) std::this_thread::sleep_until(quiet);
            for (auto& [key, sym] : to_bind) {
                KeySym syms[2] = {sym, sym};
                XChangeKeyboardMapping(display_, key->code, 2, syms, 1);
                key->sym = sym;
            }
            if (!to_bind.empty()) {
                XSync(display_, False);
                std::this_thread::sleep_for(kRemapSettle);
            }
            for (; i < end; ++i) {
                const Stroke& s = strokes[i];
                KeyCode code = s.typed ? plain_keycode(s.sym) : XKeysymToKeycode(display_, s.sym);
                if (code == 0) {
                    SpareKey* key = bound_to(s.sym);
                    key->last_used = ++uses_;
                    key->last_sent = std::chrono::steady_clock::now();
                    code = key->code;
                }
                XTestFakeKeyEvent(display_, code, s.press, CurrentTime);
            }
            XSync(display_, False);
        }
        return i;
    }

    // Gives the spare keys their empty mapping back once no send has come for a while.
    void unbind_when_idle() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (!unbind_at_) {
                idle_.wait(lock);
            } else if (std::chrono::steady_clock::now() < *unbind_at_) {
                idle_.wait_until(lock, *unbind_at_);
            } else {
                unbind_spares();
                unbind_at_.reset();
            }
        }
        unbind_spares();
    }

    void unbind_spares() {
        for (auto& key : spares_) {
            if (key.sym == NoSymbol) continue;
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(display_, key.code, 1, &none, 1);
            key.sym = NoSymbol;
        }
        XSync(display_, False);
    }

    // Keycodes with no symbol at all. With none, characters no key carries cannot be typed (the
    // send stops there).
    void find_spare_keycodes() {
        int per = 0;
        const int count = max_keycode_ - min_keycode_ + 1;
        KeySym* map =
            XGetKeyboardMapping(display_, static_cast<KeyCode>(min_keycode_), count, &per);
        for (int k = 0; map && k < count; ++k) {
            bool empty = true;
            for (int s = 0; s < per; ++s) empty = empty && map[k * per + s] == NoSymbol;
            if (empty) spares_.push_back({static_cast<KeyCode>(min_keycode_ + k)});
        }
        if (map) XFree(map);
    }

    static bool is_down(const char keys[32], KeyCode code) {
        return keys[code / 8] & (1 << (code % 8));
    }

    // The modifier keys among `keys` (XQueryKeymap's answer), not the locks, to lift while the
    // events go out.
    std::vector<KeyCode> held_modifiers(const char keys[32]) {
        XModifierKeymap* modifiers = XGetModifierMapping(display_);
        std::vector<KeyCode> held;
        for (int m = 0; modifiers && m < 8; ++m) {
            if (m == LockMapIndex) continue;
            for (int k = 0; k < modifiers->max_keypermod; ++k) {
                const KeyCode code = modifiers->modifiermap[m * modifiers->max_keypermod + k];
                if (code == 0 || !is_down(keys, code)) continue;
                const KeySym sym = XkbKeycodeToKeysym(display_, code, 0, 0);
                if (sym == XK_Num_Lock || sym == XK_Caps_Lock || sym == XK_Shift_Lock) continue;
                if (std::ranges::find(held, code) == held.end()) held.push_back(code);
            }
        }
        if (modifiers) XFreeModifiermap(modifiers);
        return held;
    }

    // The keys among `keys`, other than the modifiers in `held`, that the strokes press. The
    // server takes a press of a key already down as a repeat and the client drops it, so such a
    // key (Enter still held by whoever picked the prompt) is let go first, and stays up.
    std::vector<KeyCode> held_keys_pressed_by(const std::vector<Stroke>& strokes,
                                              const std::vector<KeyCode>& held,
                                              const char keys[32]) {
        std::vector<KeyCode> down;
        for (const Stroke& s : strokes) {
            if (!s.press) continue;
            const KeyCode code = s.typed ? plain_keycode(s.sym) : XKeysymToKeycode(display_, s.sym);
            if (code == 0 || !is_down(keys, code)) continue;
            if (std::ranges::find(held, code) != held.end()) continue;
            if (std::ranges::find(down, code) == down.end()) down.push_back(code);
        }
        return down;
    }

    std::mutex mutex_;  // guards the connection and everything below
    std::condition_variable idle_;
    Display* display_;
    int min_keycode_ = 8, max_keycode_ = 255;
    std::vector<SpareKey> spares_;
    std::uint64_t uses_ = 0;
    std::optional<std::chrono::steady_clock::time_point> unbind_at_;
    bool stop_ = false;
    std::thread unbinder_;
};

}  // namespace

std::expected<std::unique_ptr<KeyInput>, std::string> open_x11_key_input(const char* display_name) {
    auto opened = open_x_display(display_name);
    if (!opened) return std::unexpected(std::move(opened.error()));
    Display* display = *opened;
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
        XCloseDisplay(display);
        return std::unexpected("The X server lacks the XTEST extension");
    }
    return std::make_unique<X11KeyInput>(display);
}

}  // namespace qv::platform
