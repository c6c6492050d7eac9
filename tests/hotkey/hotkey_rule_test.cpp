#include "hotkey/hotkey_rule.h"

#include <gtest/gtest.h>

namespace qv::hotkey {
namespace {

TEST(HotkeyRule, NeedsCtrlOrAltExceptForFunctionKeysAloneOrWithShift) {
    struct Case {
        HotkeySpec spec;
        bool allowed;
    };
    const Case cases[] = {
        {{true, true, false, 0x20}, true},    // Ctrl+Shift+Space
        {{false, false, true, 'A'}, true},    // Alt+A
        {{true, false, false, 0x0D}, true},   // Ctrl+Enter
        {{false, false, false, 0x70}, true},  // F1
        {{false, true, false, 0x87}, true},   // Shift+F24
        {{false, false, false, 'A'}, false},
        {{false, true, false, 'A'}, false},    // Shift alone is no modifier for a letter
        {{false, false, false, 0x20}, false},  // Space
        {{false, false, false, 0x0D}, false},  // Enter
        {{false, false, false, 0x09}, false},  // Tab
        {{false, false, false, 0x2E}, false},  // Delete
        {{false, false, false, 0x6F}, false},  // just below F1
        {{false, true, false, 0x88}, false},   // just above F24
    };
    for (const auto& c : cases) {
        EXPECT_EQ(follows_hotkey_rule(c.spec), c.allowed)
            << c.spec.ctrl << c.spec.shift << c.spec.alt << " vk " << c.spec.vk;
    }
}

}  // namespace
}  // namespace qv::hotkey
