#pragma once
// The keyboard as the X server maps it at one moment: which key gives which symbol in which group
// (the layouts set side by side, such as "us,ru"), which group is active, and the keys' names
// (<AC08> is the key a US keyboard labels K, whatever a layout puts on it). Read afresh for each
// use, so a layout the user set meanwhile counts.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace qv::platform {

// A key and the group in which it gives the symbol asked for.
struct KeyInGroup {
    KeyCode code = 0;
    int group = 0;
};

class KeyboardMap {
  public:
    // One round trip or two (the names only when asked for). A server without XKB gives an empty
    // map: nothing is found in it.
    explicit KeyboardMap(Display* display, bool with_names = false);
    ~KeyboardMap();
    KeyboardMap(const KeyboardMap&) = delete;
    KeyboardMap& operator=(const KeyboardMap&) = delete;

    // The group the keys give their symbols in now, and the locked part of it (the one a layout
    // switch changes), 0-based; how many groups the keyboard has (at least 1).
    int active_group() const { return active_group_; }
    int locked_group() const { return locked_group_; }
    int groups() const { return groups_; }

    // What `code` gives with no modifier down while `group` (one of the keyboard's) is active (a
    // key with fewer groups wraps around, as the server does), or NoSymbol.
    KeySym plain_symbol(KeyCode code, int group) const;

    // A key that gives `sym` (or the character it stands for) with no modifier down: in the
    // active group when one does there, else in the first other group that has one. Keys for
    // which `skip` answers true are passed over.
    std::optional<KeyInGroup> find_plain(KeySym sym,
                                         const std::function<bool(KeyCode)>& skip = {}) const;

    // A key that gives `sym` (or its character) at any level of any group, or 0.
    KeyCode find_anywhere(KeySym sym, const std::function<bool(KeyCode)>& skip = {}) const;

    // The key named `name` ("AC08"), or 0 (also when the names were not read).
    KeyCode key_named(std::string_view name) const;

    // The key's name, empty when unknown.
    std::string_view name_of(KeyCode code) const;

    // Whether the server gave the map (it has XKB), and the keys' names.
    bool read() const { return xkb_ != nullptr; }
    bool has_names() const { return xkb_ && xkb_->names && xkb_->names->keys; }

  private:
    std::size_t index_of(KeyCode code, int group) const;

    XkbDescPtr xkb_ = nullptr;
    int active_group_ = 0;
    int locked_group_ = 0;
    int groups_ = 1;
    // By key, then group: the symbol with no modifier down, and the character it stands for.
    std::vector<KeySym> plain_;
    std::vector<std::uint32_t> characters_;
};

}  // namespace qv::platform
