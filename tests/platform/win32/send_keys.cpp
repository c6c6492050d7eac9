/*
 * Turns a list of virtual keys into one batch of keyboard events, which SendInput inserts without
 * other input in between.
 */
#include "send_keys.h"

#include <vector>

namespace qv::testing {

bool press_combination(std::initializer_list<WORD> keys) {
    std::vector<INPUT> inputs;
    const auto key_event = [](WORD vk, DWORD flags) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
        input.ki.dwFlags = flags;
        return input;
    };
    for (WORD vk : keys) inputs.push_back(key_event(vk, 0));
    // Ctrl, Shift, F9 is released as F9, Shift, Ctrl, six events in all.
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
        inputs.push_back(key_event(*it, KEYEVENTF_KEYUP));
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) ==
           inputs.size();
}

}  // namespace qv::testing
