/*
 * Puts a test display into a chosen keyboard layout and reads its keyboard state back through XKB.
 * use_layout has an external program load the keymap, then locks the group over the caller's
 * connection and polls active_group until the server reports it. Each lookup asks the server
 * afresh, so it sees the keymap in force at that moment.
 */
#include "platform/keyboard_layout.h"

#include <X11/XKBlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "child_process.h"

namespace qv::testing {

::testing::AssertionResult use_layout(Display* client, const std::string& display,
                                      const Layout& layout) {
    // xkbcomp compiles the keymap: seconds on a busy machine.
    const auto set = run_program({"setxkbmap", "-display", display, "-layout", layout.layouts}, {},
                                 {}, std::chrono::seconds(60));
    if (set.status != 0) {
        return ::testing::AssertionFailure() << "setxkbmap -layout " << layout.layouts << " failed";
    }
    // Follows setxkbmap because the index refers to the new keymap: with "us,ru", group 1 is ru,
    // shown as 2 in the failure text.
    XkbLockGroup(client, XkbUseCoreKbd, static_cast<unsigned int>(layout.group));
    XSync(client, False);
    if (!eventually([&] { return active_group(client) == layout.group; })) {
        return ::testing::AssertionFailure() << "group " << layout.group + 1 << " not active";
    }
    return ::testing::AssertionSuccess();
}

int active_group(Display* client) {
    XkbStateRec state{};
    XkbGetState(client, XkbUseCoreKbd, &state);
    return state.group;
}

KeyCode key_named(Display* client, const char* name) {
    XkbDescPtr xkb = XkbGetMap(client, 0, XkbUseCoreKbd);
    if (!xkb) return 0;
    const bool named = XkbGetNames(client, XkbKeyNamesMask, xkb) == Success;
    KeyCode found = 0;
    // If the names could not be fetched, the loop is skipped but the description is still freed.
    for (int code = xkb->min_key_code; named && code <= xkb->max_key_code && !found; ++code) {
        // A four-character name such as AC08 fills the field with no terminating NUL, so the
        // comparison must be bounded.
        if (std::strncmp(xkb->names->keys[code].name, name, XkbKeyNameLength) == 0) {
            found = static_cast<KeyCode>(code);
        }
    }
    XkbFreeKeyboard(xkb, 0, True);
    return found;
}

bool any_key_down(Display* client) {
    // One bit per keycode: 32 bytes cover all 256.
    char keys[32];
    XQueryKeymap(client, keys);
    return std::any_of(std::begin(keys), std::end(keys), [](char bits) { return bits != 0; });
}

}  // namespace qv::testing
