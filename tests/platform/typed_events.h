#pragma once
// The key events that type `units` as themselves: a press and a release of each UTF-16 unit.
#include <string_view>
#include <vector>

#include "platform/key_input.h"

namespace qv::testing {

inline std::vector<platform::KeyEvent> typed(std::u16string_view units) {
    using platform::KeyEvent;
    std::vector<KeyEvent> events;
    for (char16_t unit : units) {
        events.push_back({KeyEvent::Kind::kUnicode, unit, false});
        events.push_back({KeyEvent::Kind::kUnicode, unit, true});
    }
    return events;
}

}  // namespace qv::testing
