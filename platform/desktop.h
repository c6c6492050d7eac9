#pragma once
// The operating system's desktop as the application sees it: one non-owning reference per
// capability backend. app/main.cpp alone chooses, builds and owns the backends (for the life of
// the process) and hands this bundle down through start-up; tests build one from the fakes. A
// backend that cannot be built is an error at start, so every member is always usable.
//
// Each capability's own header says which threads may call it and how long a call may wait.
#include "platform/clipboard.h"
#include "platform/focus.h"
#include "platform/hotkey_listener.h"
#include "platform/key_input.h"
#include "platform/notifier.h"
#include "platform/password_guard.h"

namespace qv::platform {

struct Desktop {
    Focus& focus;
    Clipboard& clipboard;
    KeyInput& key_input;
    PasswordGuard& password_guard;
    // Makes the hotkey thread's listener on that thread.
    HotkeyListenerFactory& hotkey_listeners;
    Notifier& notifier;
};

}  // namespace qv::platform
