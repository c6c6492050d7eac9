/*
 * Turns a sequence of key events into INPUT records and injects them together, returning how many
 * the system inserted, which can be fewer than were given.
 */
#include "platform/win32/key_input.h"

#include <windows.h>

#include <vector>

namespace qv::platform {

std::size_t Win32KeyInput::send(std::span<const KeyEvent> events) {
    if (events.empty()) return 0;
    std::vector<INPUT> inputs(events.size());
    for (std::size_t i = 0; i < events.size(); ++i) {
        const KeyEvent& event = events[i];
        INPUT& input = inputs[i];
        input.type = INPUT_KEYBOARD;
        DWORD flags = event.release ? KEYEVENTF_KEYUP : 0;
        if (event.kind == KeyEvent::Kind::kUnicode) {
            // KEYEVENTF_UNICODE needs a zero wVk and one UTF-16 unit in wScan, so U+1F600 takes
            // two events, 0xD83D then 0xDE00.
            input.ki.wVk = 0;
            input.ki.wScan = event.code;
            flags |= KEYEVENTF_UNICODE;
        } else {
            input.ki.wVk = event.code;
            input.ki.wScan = 0;
        }
        input.ki.dwFlags = flags;
        input.ki.time = 0;
        input.ki.dwExtraInfo = 0;
    }
    std::lock_guard lock(mutex_);
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

}  // namespace qv::platform
