#include "platform/x11/keyboard_map.h"

#include <X11/Xutil.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qv::platform {
namespace {

// Whether a key that gives `given` gives what `wanted` stands for: the same symbol, or the same
// character under another of its names (a layout may give П as U041F or as Cyrillic_pe). Keypad
// keys count only as themselves: a terminal sends its own sequences for them.
bool gives(KeySym given, KeySym wanted) {
    if (given == wanted) return true;
    if (IsKeypadKey(given) || IsKeypadKey(wanted)) return false;
    const std::uint32_t character = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(wanted));
    return character != 0 && xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(given)) == character;
}

}  // namespace

KeyboardMap::KeyboardMap(Display* display, bool with_names)
    : xkb_(XkbGetMap(display, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd)) {
    if (!xkb_) return;
    if (with_names) XkbGetNames(display, XkbKeyNamesMask, xkb_);
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) == Success) {
        active_group_ = state.group;
        locked_group_ = state.locked_group;
    }
    for (int code = xkb_->min_key_code; code <= xkb_->max_key_code; ++code) {
        groups_ = std::max(groups_, static_cast<int>(XkbKeyNumGroups(xkb_, code)));
    }
}

KeyboardMap::~KeyboardMap() {
    if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
}

KeySym KeyboardMap::plain_symbol(KeyCode code, int group) const {
    if (!xkb_ || code < xkb_->min_key_code || code > xkb_->max_key_code) return NoSymbol;
    unsigned int consumed = 0;
    KeySym sym = NoSymbol;
    // The translation a client makes of a key event whose state holds this group and no
    // modifier, a group past the key's own wrapped as the key's type says.
    if (!XkbTranslateKeyCode(xkb_, code, XkbBuildCoreState(0, group), &consumed, &sym)) {
        return NoSymbol;
    }
    return sym;
}

std::optional<KeyInGroup> KeyboardMap::find_plain(KeySym sym,
                                                  const std::function<bool(KeyCode)>& skip) const {
    if (!xkb_ || sym == NoSymbol) return std::nullopt;
    for (int i = 0; i < groups_; ++i) {
        const int group = (active_group_ + i) % groups_;
        for (int code = xkb_->min_key_code; code <= xkb_->max_key_code; ++code) {
            const auto key = static_cast<KeyCode>(code);
            if (skip && skip(key)) continue;
            // A key with fewer groups gives its own first group in every other one: it counts in
            // the active group only, so that such a key is never found "in" a group to switch to.
            if (i > 0 && group >= XkbKeyNumGroups(xkb_, code)) continue;
            if (gives(plain_symbol(key, group), sym)) return KeyInGroup{key, group};
        }
    }
    return std::nullopt;
}

KeyCode KeyboardMap::find_anywhere(KeySym sym, const std::function<bool(KeyCode)>& skip) const {
    if (!xkb_ || sym == NoSymbol) return 0;
    for (int code = xkb_->min_key_code; code <= xkb_->max_key_code; ++code) {
        const auto key = static_cast<KeyCode>(code);
        if (skip && skip(key)) continue;
        const KeySym* syms = XkbKeySymsPtr(xkb_, code);
        const int count = XkbKeyNumSyms(xkb_, code);
        if (std::any_of(syms, syms + count, [&](KeySym given) { return gives(given, sym); })) {
            return key;
        }
    }
    return 0;
}

std::string_view KeyboardMap::name_of(KeyCode code) const {
    if (!has_names()) return {};
    if (code < xkb_->min_key_code || code > xkb_->max_key_code) return {};
    const char* name = xkb_->names->keys[code].name;
    return {name, strnlen(name, XkbKeyNameLength)};
}

KeyCode KeyboardMap::key_named(std::string_view name) const {
    if (!xkb_ || name.empty()) return 0;
    for (int code = xkb_->min_key_code; code <= xkb_->max_key_code; ++code) {
        if (name_of(static_cast<KeyCode>(code)) == name) return static_cast<KeyCode>(code);
    }
    return 0;
}

}  // namespace qv::platform
