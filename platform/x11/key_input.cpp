#include "platform/x11/key_input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/x11/keyboard_map.h"
#include "platform/x11/virtual_keys.h"
#include "platform/x11/x_display.h"

namespace qv::platform {
namespace {

using namespace std::chrono_literals;

// A client looks a key up in the map as it is when the client gets to the key, which may be a
// while after it was sent. So a spare key is bound anew only once it has been left alone for a
// while, and a short settle follows each rebinding; the spare keys keep their bindings for longer
// after the last send, so that a client slow to take the last keys still finds their symbols (a
// busy program can get to its paste keys, Ctrl and a spare key bound to v where no layout has
// Latin letters, a second or more after they went), and the next send can reuse them.
constexpr auto kQuietBeforeRebind = 100ms;
constexpr auto kRemapSettle = 2ms;
constexpr auto kUnbindAfter = 2s;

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

// The symbol a layout gives the character by: its own (Cyrillic_pe for П) where X has one, as
// the layouts use those, else the one that encodes its code point.
KeySym keysym_of_character(char32_t c) {
    if (c == U'\r' || c == U'\n') return XK_Return;
    if (c == U'\t') return XK_Tab;
    const KeySym sym = xkb_utf32_to_keysym(c);
    return sym != NoSymbol ? sym : 0x01000000 | c;
}

// One key press or release to make, and how many of the caller's events are done once it is.
struct Stroke {
    KeySym sym;
    bool press;
    std::size_t events_done;
    // The key that makes it and the group in which that key gives `sym`; no key (code 0): a spare
    // key bound to `sym`, which gives it in every group.
    KeyInGroup key;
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
        const KeyboardMap keyboard(display_);
        check_spares(keyboard);
        std::size_t taken = 0;
        const std::vector<Stroke> strokes = plan(events, keyboard, taken);
        char down[32];
        XQueryKeymap(display_, down);
        const std::vector<KeyCode> held = held_modifiers(down, keyboard);
        for (KeyCode code : held) XTestFakeKeyEvent(display_, code, False, CurrentTime);
        for (KeyCode code : held_keys_pressed_by(strokes, held, down)) {
            XTestFakeKeyEvent(display_, code, False, CurrentTime);
        }
        group_ = keyboard.active_group();
        pressed_.clear();
        const std::size_t done = play(strokes, keyboard);
        // Stopped early: what the events pressed and did not get to release is let go, or it
        // would stay down for the user's next keys.
        if (done < strokes.size() || taken < events.size()) {
            for (auto it = pressed_.rbegin(); it != pressed_.rend(); ++it) {
                XTestFakeKeyEvent(display_, *it, False, CurrentTime);
            }
        }
        if (group_ != keyboard.active_group()) {
            XkbLockGroup(display_, XkbUseCoreKbd, keyboard.locked_group());
        }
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
        bool foreign = false;   // another program bound it meanwhile: left alone
        std::uint64_t last_used = 0;
        std::chrono::steady_clock::time_point last_sent{};
    };

    // Turns the events into strokes, up to the first that cannot be made; `taken` is the number
    // of events the strokes cover.
    std::vector<Stroke> plan(std::span<const KeyEvent> events, const KeyboardMap& keyboard,
                             std::size_t& taken) {
        std::vector<Stroke> strokes;
        std::optional<std::uint16_t> high;  // a surrogate waiting for its partner
        for (std::size_t i = 0; i < events.size(); ++i) {
            const KeyEvent& e = events[i];
            if (e.kind == KeyEvent::Kind::kVirtualKey) {
                auto sym = modifier_keysym(e.code);
                if (!sym) sym = keysym_of_virtual_key(e.code);
                if (!sym) break;
                strokes.push_back({*sym, !e.release, i + 1, key_for_virtual_key(*sym, keyboard)});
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
            const KeySym sym = keysym_of_character(c);
            strokes.push_back({sym, !e.release, i + 1, key_for_character(sym, keyboard)});
            taken = i + 1;
        }
        return strokes;
    }

    // A character is typed on a key that gives it with no modifier, in the active group or in
    // another one (locked for the moment), so that the program reads it from the key event
    // whichever group it looks the key up in; else on a spare key.
    KeyInGroup key_for_character(KeySym sym, const KeyboardMap& keyboard) const {
        const auto found =
            keyboard.find_plain(sym, [this](KeyCode code) { return is_spare(code); });
        return found.value_or(KeyInGroup{0, keyboard.active_group()});
    }

    // A virtual key is the key whose symbol it is, in the group that has it: Ctrl+V is the key
    // that gives v, with the group in which it does locked while it goes, so that a program that
    // reads the symbol of the active group only (Emacs: C-y) reads it too. Where no group has it
    // at the first level, a key that has it at another (the digits of a French layout); where no
    // key has it at all (a Cyrillic layout alone), a spare key bound to it.
    KeyInGroup key_for_virtual_key(KeySym sym, const KeyboardMap& keyboard) const {
        const auto skip = [this](KeyCode code) { return is_spare(code); };
        if (const auto found = keyboard.find_plain(sym, skip)) return *found;
        return {keyboard.find_anywhere(sym, skip), keyboard.active_group()};
    }

    // Spare keys whose binding changed under us since the last send: a new layout set meanwhile
    // gave them back their empty mapping, or another program took one.
    void check_spares(const KeyboardMap& keyboard) {
        for (auto& key : spares_) {
            const KeySym now = keyboard.plain_symbol(key.code, 0);
            if (now != key.sym) key.sym = NoSymbol;
            key.foreign = now != NoSymbol && key.sym == NoSymbol;
        }
    }

    bool is_spare(KeyCode code) const { return spare_codes_.test(code); }

    bool any_bound() const {
        return std::ranges::any_of(spares_, [](const SpareKey& k) { return k.sym != NoSymbol; });
    }

    SpareKey* bound_to(KeySym sym) {
        for (auto& key : spares_) {
            if (key.sym == sym) return &key;
        }
        return nullptr;
    }

    // Plays the strokes in runs: before each run, the characters it needs that no key carries
    // are bound to the spare keys used longest ago (none of them used in the run itself, each
    // quiet for a while), then the map settles. A key that gives its symbol in another group than
    // the one active is pressed with that group locked. Returns how many strokes were made.
    std::size_t play(const std::vector<Stroke>& strokes, const KeyboardMap& keyboard) {
        std::size_t i = 0;
        while (i < strokes.size()) {
            // What each spare key will carry during the run: its binding now, or the new one.
            std::map<KeySym, SpareKey*> carried;
            for (auto& key : spares_) {
                if (key.sym != NoSymbol && !key.foreign) carried[key.sym] = &key;
            }
            std::vector<SpareKey*> in_run;
            std::vector<std::pair<SpareKey*, KeySym>> to_bind;
            std::size_t end = i;
            for (; end < strokes.size(); ++end) {
                const Stroke& s = strokes[end];
                if (s.key.code != 0) continue;
                if (const auto it = carried.find(s.sym); it != carried.end()) {
                    if (std::ranges::find(in_run, it->second) == in_run.end()) {
                        in_run.push_back(it->second);
                    }
                    continue;
                }
                SpareKey* oldest = nullptr;
                for (auto& key : spares_) {
                    if (key.foreign || std::ranges::find(in_run, &key) != in_run.end()) continue;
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
                KeyCode code = s.key.code;
                if (code == 0) {
                    SpareKey* key = bound_to(s.sym);
                    key->last_used = ++uses_;
                    key->last_sent = std::chrono::steady_clock::now();
                    code = key->code;
                } else if (s.press && keyboard.plain_symbol(code, group_) !=
                                          keyboard.plain_symbol(code, s.key.group)) {
                    lock_group(s.key.group, keyboard);
                }
                XTestFakeKeyEvent(display_, code, s.press, CurrentTime);
                if (s.press && std::ranges::find(pressed_, code) == pressed_.end()) {
                    pressed_.push_back(code);
                } else if (!s.press) {
                    std::erase(pressed_, code);
                }
            }
            XSync(display_, False);
        }
        return i;
    }

    // Makes `group` the active one by changing the locked group, which is what a layout switch
    // changes; the key events after it carry the group in their state.
    void lock_group(int group, const KeyboardMap& keyboard) {
        const int groups = keyboard.groups();
        const int locked =
            ((keyboard.locked_group() + group - keyboard.active_group()) % groups + groups) %
            groups;
        XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned int>(locked));
        group_ = group;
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
            if (empty) {
                spares_.push_back({static_cast<KeyCode>(min_keycode_ + k)});
                spare_codes_.set(min_keycode_ + k);
            }
        }
        if (map) XFree(map);
    }

    static bool is_down(const char keys[32], KeyCode code) {
        return keys[code / 8] & (1 << (code % 8));
    }

    // The modifier keys among `keys` (XQueryKeymap's answer), not the locks, to lift while the
    // events go out.
    std::vector<KeyCode> held_modifiers(const char keys[32], const KeyboardMap& keyboard) {
        XModifierKeymap* modifiers = XGetModifierMapping(display_);
        std::vector<KeyCode> held;
        for (int m = 0; modifiers && m < 8; ++m) {
            if (m == LockMapIndex) continue;
            for (int k = 0; k < modifiers->max_keypermod; ++k) {
                const KeyCode code = modifiers->modifiermap[m * modifiers->max_keypermod + k];
                if (code == 0 || !is_down(keys, code)) continue;
                const KeySym sym = keyboard.plain_symbol(code, keyboard.active_group());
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
            const KeyCode code = s.key.code;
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
    std::bitset<256> spare_codes_;  // the keycodes of spares_
    std::uint64_t uses_ = 0;
    int group_ = 0;                 // during a send: the group active now
    std::vector<KeyCode> pressed_;  // during a send: the keys it pressed that are down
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
