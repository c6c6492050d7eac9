/*
 * Fires window events at an app wired by run_setup: a close request hides the window and sets
 * prevent_close, while a move or resize leads to a delayed save of the window state. The save
 * waits on a timer, so a test has to call run_timers before it looks for the save or its log line.
 * The last test builds WindowStateDebounce by itself and reads its generation counter without
 * running the loop.
 */
#include "app/setup/window_events.h"

#include <asio/steady_timer.hpp>

#include "setup_fixture.h"

namespace qv::setup {
namespace {

using namespace std::chrono_literals;
using shell::WindowEvent;
using shell::WindowEventKind;
using testing::Clock;
using testing::SetupTest;

constexpr const char* kSavedLine = "Saved window state (size/position)";

TEST_F(SetupTest, ClosingEitherWindowOnlyHidesIt) {
    ASSERT_TRUE(run_setup());
    // Shown first, so that the visibility check in the loop can tell a real hide from a window
    // that was never on screen.
    ASSERT_TRUE(app.show("palette"));
    struct Case {
        const char* label;
        const char* requested;
        const char* hidden;
    } cases[] = {
        {"main", "Main window close requested; hiding to tray instead of quitting.",
         "Main window hidden on close request"},
        {"palette", "Palette close requested; hiding instead of closing.",
         "Palette hidden on close request"},
    };
    for (const auto& c : cases) {
        const auto event = app.fire_window_event(c.label, {WindowEventKind::CloseRequested});
        EXPECT_TRUE(event.prevent_close) << c.label;
        EXPECT_FALSE(app.visible(c.label));
        const auto lines = log.lines();
        ASSERT_GE(lines.size(), 2u);
        // The log also holds what was written earlier, such as the lines of the first case, so
        // only the last two are compared.
        EXPECT_EQ(lines[lines.size() - 2], c.requested);
        EXPECT_EQ(lines.back(), c.hidden);
    }
}

TEST_F(SetupTest, AFailedHideOnCloseKeepsTheWindowOpen) {
    ASSERT_TRUE(run_setup());
    app.fail("hide", "main", "busy");
    const auto event = app.fire_window_event("main", {WindowEventKind::CloseRequested});
    // The close is prevented even though the hide failed; otherwise the failure would let the
    // window close.
    EXPECT_TRUE(event.prevent_close);
    EXPECT_TRUE(app.visible("main"));
    EXPECT_EQ(log.lines().back(), "Failed to hide main window on close request: \"busy\"");
}

TEST_F(SetupTest, OtherEventsNeitherCloseNorSave) {
    ASSERT_TRUE(run_setup());
    // This has to run before the records are cleared: a hide still pending would be counted by
    // run_handlers below.
    run_timers();  // the delayed palette hide
    app.clear_records();
    const auto lines_before = log.lines().size();
    for (auto kind :
         {WindowEventKind::Focused, WindowEventKind::Unfocused, WindowEventKind::Destroyed}) {
        EXPECT_FALSE(app.fire_window_event("main", {kind}).prevent_close);
    }
    // Adds one line for the request and one for the hide, which is the 2 in the last check.
    app.fire_window_event("palette", {WindowEventKind::CloseRequested});
    EXPECT_EQ(run_handlers(), 0u);  // no save was scheduled
    EXPECT_TRUE(operations_named("save_window_state").empty());
    EXPECT_TRUE(app.visible("main"));
    EXPECT_EQ(log.lines().size(), lines_before + 2);  // the palette's close lines only
}

TEST_F(SetupTest, ABurstOverBothWindowsSavesOnce500msAfterItsLastEvent) {
    ASSERT_TRUE(run_setup());
    // Events every 100 ms for 1 s, alternating windows and kinds.
    Clock::time_point last_event;
    asio::steady_timer ticker(io);
    int fired = 0;
    // Each wait holds a copy of this function, but the copies refer to the locals here, so
    // run_timers must finish before the test returns.
    std::function<void(const std::error_code&)> tick = [&](const std::error_code&) {
        const char* label = fired % 2 ? "palette" : "main";
        // Taken before the event arms the save, so the bound below holds however slow the run.
        last_event = Clock::now();
        // Events 0, 3, 6 and 9 are resizes and the other six are moves. Since even numbers go to
        // main and odd ones to the palette, each window sends both kinds: main resizes at 0 and 6,
        // the palette at 3 and 9.
        app.fire_window_event(label,
                              {fired % 3 ? WindowEventKind::Moved : WindowEventKind::Resized});
        // Ten events with nine gaps of 100 ms put the last one about 900 ms after the first.
        if (++fired < 10) {
            ticker.expires_after(100ms);
            ticker.async_wait(tick);
        }
    };
    ticker.expires_after(0ms);
    ticker.async_wait(tick);
    run_timers();
    // run_timers returns after the save, so this covers the whole delay. Only a lower bound is
    // checked, because a slow machine can stretch it.
    const auto quiet = Clock::now() - last_event;

    // A separate delay for each window would give two saves, and a delay that later events did not
    // restart would save in the middle of the burst.
    EXPECT_EQ(operations_named("save_window_state"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(count_lines(kSavedLine), 1);
    EXPECT_GE(quiet, 500ms);
}

TEST_F(SetupTest, AnEvent600msAfterTheLastSavesAgain) {
    ASSERT_TRUE(run_setup());
    app.fire_window_event("main", {WindowEventKind::Moved});
    // 600 ms is longer than the 500 ms delay, so the first save is due before the second event and
    // the two are not merged.
    asio::steady_timer later(io, 600ms);
    later.async_wait(
        [&](const std::error_code&) { app.fire_window_event("main", {WindowEventKind::Resized}); });
    run_timers();
    EXPECT_EQ(operations_named("save_window_state"), (std::vector<std::string>{"3", "3"}));
    EXPECT_EQ(count_lines(kSavedLine), 2);
}

TEST_F(SetupTest, AFailedSaveIsPrintedWithTheComponentsError) {
    ASSERT_TRUE(run_setup());
    app.fail("save_window_state", "", "Io(\"cannot create /x\")");
    app.fire_window_event("palette", {WindowEventKind::Moved});
    run_timers();
    EXPECT_EQ(log.lines().back(), "Failed to save window state: Io(\"cannot create /x\")");
}

TEST(WindowStateDebounce, OnlyMovesAndResizesAdvanceTheGeneration) {
    shell::fake::FakeApp app;
    asio::io_context io;
    const auto debounce = WindowStateDebounce::create(app, io.get_executor());
    for (auto kind : {WindowEventKind::CloseRequested, WindowEventKind::Focused,
                      WindowEventKind::Unfocused, WindowEventKind::Destroyed}) {
        debounce->handle_window_geometry_event(WindowEvent{kind});
    }
    // The counter changes within the call itself; io never runs in this test.
    EXPECT_EQ(debounce->generation(), 0u);
    debounce->handle_window_geometry_event(WindowEvent{WindowEventKind::Moved});
    debounce->handle_window_geometry_event(WindowEvent{WindowEventKind::Resized});
    EXPECT_EQ(debounce->generation(), 2u);
}

}  // namespace
}  // namespace qv::setup
