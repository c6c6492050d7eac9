#include "app/windows/target_window.h"

#include "windows_fixture.h"

namespace qv::windows {
namespace {

using testing::WindowsTest;

TEST_F(WindowsTest, AForeignForegroundWindowBecomesTheTarget) {
    set_target(0x42);
    focus.set_foreground(kForeignChild);  // a toolkit focused a child: its window is recorded
    record_target_window(app, focus);
    EXPECT_EQ(target(), kForeign);
}

TEST_F(WindowsTest, OwnWindowsAndNoForegroundLeaveTheTargetAlone) {
    const auto palette = handle_of("palette");
    const auto main = handle_of("main");
    const shell::NativeWindow palette_child = 0x7001;
    focus.add_window(palette_child, palette);
    for (std::optional<shell::NativeWindow> foreground :
         {std::optional(palette), std::optional(palette_child), std::optional(main),
          std::optional<shell::NativeWindow>()}) {
        set_target(0x42);
        focus.set_foreground(foreground);
        record_target_window(app, focus);
        EXPECT_EQ(target(), 0x42u) << foreground.value_or(0);
    }
}

TEST_F(WindowsTest, AWindowWhoseHandleCannotBeReadIsNotExcluded) {
    const auto palette = handle_of("palette");
    focus.set_foreground(palette);
    app.fail("native_handle", "palette", "handle query timed out");
    record_target_window(app, focus);
    EXPECT_EQ(target(), palette);
}

TEST_F(WindowsTest, APoisonedTargetLockRecordsNothing) {
    focus.set_foreground(kForeign);
    state->target_window->poison();
    record_target_window(app, focus);  // must neither store nor throw
    EXPECT_TRUE(state->target_window->is_poisoned());
}

TEST(RecordTargetWindow, WithoutRegisteredStateNothingHappens) {
    shell::fake::FakeApp app;
    platform::FakeFocus focus;
    focus.add_window(0x5000);
    focus.set_foreground(0x5000);
    record_target_window(app, focus);  // no AppState: must neither store nor throw
    // With nowhere to store a target, no window of the program is asked for its handle.
    EXPECT_TRUE(app.operations().empty());
    EXPECT_TRUE(focus.activations().empty());
}

}  // namespace
}  // namespace qv::windows
