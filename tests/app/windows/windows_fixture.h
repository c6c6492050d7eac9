/*
 * Gives window tests a ready set-up: the constructor stores an empty target in the state,
 * registers the state with the shell and tells the scripted focus which windows exist. Tests then
 * choose the foreground window, run a command and read the target back through the same shared
 * state.
 */
#pragma once
// The in-memory shell with both windows, scripted focus and an AppState holding only the
// insertion target, registered as start-up registers them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/db/db_test_support.h"
#include "app/state/app_state.h"
#include "platform/desktop.h"
#include "platform/fake/desktop.h"
#include "shell/fake/fake_app.h"

namespace qv::windows::testing {

using Target = PoisonMutex<std::optional<shell::NativeWindow>>;

class WindowsTest : public ::testing::Test {
  protected:
    static constexpr shell::NativeWindow kForeign = 0x5000;
    static constexpr shell::NativeWindow kForeignChild = 0x5001;

    // A test class can pass fewer windows; a label that yields no handle is left out of the
    // scripted focus.
    explicit WindowsTest(std::vector<std::string> windows = {"main", "palette"})
        : app(std::move(windows)) {
        state->target_window = std::make_shared<Target>();
        app.manage(state);
        for (const char* label : {"main", "palette"}) {
            if (auto handle = app.native_handle(label)) focus.add_window(*handle);
        }
        focus.add_window(kForeign);
        focus.add_window(kForeignChild, kForeign);
        // Set-up calls must not show up in the operations a test compares.
        app.clear_records();
    }

    // A poisoned lock reads as no target here, whereas set_target needs a healthy one.
    std::optional<shell::NativeWindow> target() {
        auto guard = state->target_window->lock();
        return guard ? **guard : std::nullopt;
    }
    void set_target(shell::NativeWindow window) { **state->target_window->lock() = window; }
    shell::NativeWindow handle_of(const char* label) {
        auto handle = app.native_handle(label);
        EXPECT_TRUE(handle) << label;
        return handle.value_or(0);
    }
    std::vector<std::string> operation_names() const {
        std::vector<std::string> names;
        for (const auto& op : app.operations()) names.push_back(op.name + " " + op.label);
        return names;
    }

    db::testing::LogCapture log;
    shell::fake::FakeApp app;
    std::shared_ptr<AppState> state = std::make_shared<AppState>();
    platform::FakeDesktop fakes;
    // References into `fakes`, which therefore has to be declared before them.
    platform::FakeFocus& focus = fakes.focus;
    platform::Desktop& desktop = fakes.desktop;
};

}  // namespace qv::windows::testing
