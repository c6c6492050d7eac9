#pragma once
// What the inserter's methods work with: the platform's clipboard, keys and password guard, the
// clock, and the process-wide paste gate. Everything referred to outlives every insertion and
// every clipboard-restore thread.
#include "inserter/clock.h"
#include "inserter/paste_gate.h"
#include "platform/clipboard.h"
#include "platform/key_input.h"
#include "platform/password_guard.h"

namespace qv {

struct InserterContext {
    platform::Clipboard& clipboard;
    platform::KeyInput& keys;
    platform::PasswordGuard& guard;
    Clock& clock;
    PasteGate& gate;
};

}  // namespace qv
