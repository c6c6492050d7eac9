#pragma once
// Every fake capability and the desktop bundle over them, for tests and tools that run without a
// desktop.
#include "platform/desktop.h"
#include "platform/fake/clipboard.h"
#include "platform/fake/focus.h"
#include "platform/fake/hotkey_listener.h"
#include "platform/fake/key_input.h"
#include "platform/fake/notifier.h"
#include "platform/fake/password_guard.h"

namespace qv::platform {

struct FakeDesktop {
    FakeFocus focus;
    FakeClipboard clipboard;
    FakeKeyInput key_input;
    FakePasswordGuard password_guard;
    FakeHotkeys hotkeys;
    FakeNotifier notifier;
    Desktop desktop{.focus = focus,
                    .clipboard = clipboard,
                    .key_input = key_input,
                    .password_guard = password_guard,
                    .hotkey_listeners = hotkeys,
                    .notifier = notifier};
};

}  // namespace qv::platform
