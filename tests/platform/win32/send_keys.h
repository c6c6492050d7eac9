#pragma once
// Presses a key combination on the Wine desktop straight through SendInput, for tests that need
// a key press without the key-input backend.
#include <windows.h>

#include <initializer_list>

namespace qv::testing {

// Presses `keys` (virtual-key codes) in order and releases them in reverse, in one SendInput
// call; true when the system took every event.
bool press_combination(std::initializer_list<WORD> keys);

}  // namespace qv::testing
