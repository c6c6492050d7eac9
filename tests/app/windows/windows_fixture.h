#pragma once
// The in-memory shell with both windows, a scripted desktop and an AppState holding only the
// insertion target, registered as start-up registers them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/db/db_test_support.h"
#include "app/state/app_state.h"
#include "platform/fake/fake_desktop.h"
#include "shell/fake/fake_app.h"

namespace qv::windows::testing {

using Target = PoisonMutex<std::optional<shell::NativeWindow>>;

class WindowsTest : public ::testing::Test {
  protected:
    static constexpr shell::NativeWindow kForeign = 0x5000;
    static constexpr shell::NativeWindow kForeignChild = 0x5001;

    explicit WindowsTest(std::vector<std::string> windows = {"main", "palette"})
        : app(std::move(windows)) {
        state->target_window = std::make_shared<Target>();
        app.manage(state);
        app.manage<platform::Desktop>(desktop);
        for (const char* label : {"main", "palette"}) {
            if (auto handle = app.native_handle(label)) desktop->add_window(*handle);
        }
        desktop->add_window(kForeign);
        desktop->add_window(kForeignChild, kForeign);
        app.clear_records();
    }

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
    std::shared_ptr<platform::FakeDesktop> desktop = std::make_shared<platform::FakeDesktop>();
};

}  // namespace qv::windows::testing
