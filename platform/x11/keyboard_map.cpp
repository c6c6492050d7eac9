#include "platform/x11/keyboard_map.h"

#include <X11/Xutil.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace qv::platform {
namespace {

// The character `sym` stands for, 0 for none. Keypad keys stand for none: a terminal sends its own
// sequences for them, so they never count as typing their digit or sign.
std::uint32_t character_of(KeySym sym) {
    if (sym == NoSymbol || IsKeypadKey(sym)) return 0;
    return xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(sym));
}

// What a key must give to give `sym`: the same symbol, or the same character under another of its
// names (a layout may give П as U041F or as Cyrillic_pe).
class Wanted {
  public:
    explicit Wanted(KeySym sym) : sym_(sym), character_(character_of(sym)) {}

    bool given_by(KeySym given, std::uint32_t character) const {
        return given == sym_ || (character_ != 0 && character == character_);
    }

  private:
    KeySym sym_;
    std::uint32_t character_;
};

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
    // Every key's symbol in every group, translated once: a text looks up many characters.
    for (int code = xkb_->min_key_code; code <= xkb_->max_key_code; ++code) {
        for (int group = 0; group < groups_; ++group) {
            unsigned int consumed = 0;
            KeySym sym = NoSymbol;
            // The translation a client makes of a key event whose state holds this group and no
            // modifier, a group past the key's own wrapped as the key's type says.
            XkbTranslateKeyCode(xkb_, static_cast<KeyCode>(code), XkbBuildCoreState(0, group),
                                &consumed, &sym);
            plain_.push_back(sym);
            characters_.push_back(character_of(sym));
        }
    }
}

KeyboardMap::~KeyboardMap() {
    if (xkb_) XkbFreeKeyboard(xkb_, 0, True);
}

std::size_t KeyboardMap::index_of(KeyCode code, int group) const {
    return static_cast<std::size_t>(code - xkb_->min_key_code) * groups_ + group;
}

KeySym KeyboardMap::plain_symbol(KeyCode code, int group) const {
    if (!xkb_ || code < xkb_->min_key_code || code > xkb_->max_key_code) return NoSymbol;
    if (group < 0 || group >= groups_) return NoSymbol;
    return plain_[index_of(code, group)];
}

std::optional<KeyInGroup> KeyboardMap::find_plain(KeySym sym,
                                                  const std::function<bool(KeyCode)>& skip) const {
    if (!xkb_ || sym == NoSymbol) return std::nullopt;
    const Wanted wanted(sym);
    for (int i = 0; i < groups_; ++i) {
        const int group = (active_group_ + i) % groups_;
        for (int code = xkb_->min_key_code; code <= xkb_->max_key_code; ++code) {
            const auto key = static_cast<KeyCode>(code);
            if (skip && skip(key)) continue;
            // A key with fewer groups gives its own first group in every other one: it counts in
            // the active group only, so that such a key is never found "in" a group to switch to.
            if (i > 0 && group >= XkbKeyNumGroups(xkb_, code)) continue;
            const std::size_t at = index_of(key, group);
            if (wanted.given_by(plain_[at], characters_[at])) return KeyInGroup{key, group};
        }
    }
    return std::nullopt;
}

KeyCode KeyboardMap::find_anywhere(KeySym sym, const std::function<bool(KeyCode)>& skip) const {
    if (!xkb_ || sym == NoSymbol) return 0;
    const Wanted wanted(sym);
    for (int code = xkb_->min_key_code; code <= xkb_->max_key_code; ++code) {
        const auto key = static_cast<KeyCode>(code);
        if (skip && skip(key)) continue;
        const KeySym* syms = XkbKeySymsPtr(xkb_, code);
        const int count = XkbKeyNumSyms(xkb_, code);
        if (std::any_of(syms, syms + count, [&](KeySym given) {
                return wanted.given_by(given, character_of(given));
            })) {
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
