/*
 * Runs application set-up against the in-memory shell and checks the windows, the tray and the
 * progress log it leaves behind. Tests that look at set-up itself call setup_app directly; those
 * about what happens later use run_setup, which clears the recorded operations afterwards but
 * leaves the log. The delayed palette hide waits on the fixture's io_context, so it happens only
 * when a test calls run_handlers or run_timers. Window failures are only logged, whereas a tray
 * failure ends set-up with an error.
 */
#include "app/setup/setup_app.h"

#include <asio/steady_timer.hpp>

#include "setup_fixture.h"

namespace qv::setup {
namespace {

using namespace std::chrono_literals;
using shell::fake::ExitRequested;
using testing::Lines;
using testing::SetupTest;

TEST_F(SetupTest, StartsBackupFirstShowsMainHidesPaletteAndBuildsTheTray) {
    ASSERT_TRUE(setup_app(app, inputs()));
    // The backup task stores how many window operations had been recorded when it ran. Had it
    // never run, the optional would be empty and would not equal 0.
    EXPECT_EQ(backup_started_after, 0u);  // before any window operation
    EXPECT_TRUE(app.visible("main"));
    EXPECT_TRUE(app.focused("main"));
    EXPECT_FALSE(app.visible("palette"));
    // The whole log is compared, so order counts too. The palette is hidden although it was
    // already reported as not visible, and the delayed hide has no line because its timer hasn't
    // run.
    EXPECT_EQ(log.lines(),
              (Lines{"=== Setting up application ===", "Main window found: main",
                     "Window shown successfully", "Window focused successfully",
                     "Window is visible: Ok(true)", "Window is focused: Ok(true)",
                     "Palette window found: palette",
                     "Palette visibility at setup (before force hide): false",
                     "Palette force-hidden at setup", "=== Application setup complete ==="}));

    const auto tray = app.tray();
    ASSERT_TRUE(tray);
    EXPECT_EQ(tray->tooltip, "Quorvinel");
    // Asserted, not just expected, because the lines below index both items.
    ASSERT_EQ(tray->menu.size(), 2u);
    EXPECT_EQ(tray->menu[0].id, "open_main");
    EXPECT_EQ(tray->menu[0].text, "Quorvinel");
    EXPECT_EQ(tray->menu[1].id, "quit");
    EXPECT_EQ(tray->menu[1].text, "Закрыть");
    // The 2 x 1 image is 2 * 1 * 4 = 8 bytes, passed on unchanged.
    EXPECT_EQ(tray->icon_rgba, std::vector<std::uint8_t>(std::begin(testing::kIconPixels),
                                                         std::end(testing::kIconPixels)));
    EXPECT_EQ(tray->icon_width, 2u);
    EXPECT_EQ(tray->icon_height, 1u);
}

TEST_F(SetupTest, ThePaletteIsHiddenAgain300msLater) {
    // Timed from before set-up, which arms the timer, so the bound holds however slow the run.
    const auto start = testing::Clock::now();
    ASSERT_TRUE(run_setup());
    // Shown right after set-up, as a quick "show_palette" would.
    ASSERT_TRUE(app.show("palette"));
    // Blocks until the timer has fired and no work is left.
    run_handlers();
    EXPECT_FALSE(app.visible("palette"));
    EXPECT_GE(testing::Clock::now() - start, 300ms);
    // One entry only: run_setup has already cleared the record of the hide done during set-up.
    EXPECT_EQ(operations_named("hide"), (std::vector<std::string>{"palette"}));
    EXPECT_EQ(log.lines().back(), "Palette force-hidden after 300ms delay");
}

// The failure is injected before run_setup and must still be in force after the records are
// cleared, since the delayed hide is the one checked here.
TEST_F(SetupTest, AFailedDelayedHideIsOnlyPrinted) {
    app.fail("hide", "palette", "gone");
    ASSERT_TRUE(run_setup());
    run_timers();
    EXPECT_EQ(log.lines().back(), "Delayed palette hide (300ms) ignored/failed: \"gone\"");
}

// Each failed step logs its own line and the next step still runs, so set-up succeeds and the tray
// is built.
TEST_F(SetupTest, WindowFailuresArePrintedAndSetupGoesOn) {
    for (const char* op : {"show", "set_focus", "is_visible", "is_focused"}) {
        app.fail(op, "main", "no display");
    }
    app.fail("is_visible", "palette", "no display");
    app.fail("hide", "palette", "no display");
    ASSERT_TRUE(setup_app(app, inputs()));
    EXPECT_EQ(
        log.lines(),
        (Lines{"=== Setting up application ===", "Main window found: main",
               "Failed to show window: \"no display\"", "Failed to focus window: \"no display\"",
               "Window is visible: Err(\"no display\")", "Window is focused: Err(\"no display\")",
               "Palette window found: palette",
               "Failed to check palette visibility at setup: \"no display\"",
               "Failed to force-hide palette at setup: \"no display\"",
               "=== Application setup complete ==="}));
    EXPECT_TRUE(app.tray());
}

class OnlyPaletteTest : public SetupTest {
  protected:
    OnlyPaletteTest() : SetupTest({"palette"}) {}
};

TEST_F(OnlyPaletteTest, WithoutMainThePaletteAndTrayAreStillSetUp) {
    ASSERT_TRUE(setup_app(app, inputs()));
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "Main window not found!");
    EXPECT_EQ(lines[2], "Available windows: [\"palette\"]");
    EXPECT_EQ(count_lines("Palette force-hidden at setup"), 1);
    EXPECT_TRUE(app.tray());
    EXPECT_EQ(lines.back(), "=== Application setup complete ===");
}

class OnlyMainTest : public SetupTest {
  protected:
    OnlyMainTest() : SetupTest({"main"}) {}
};

// The hide check covers only what follows set-up, because run_setup clears earlier records. With
// no timer pending, run_handlers returns 0 at once.
TEST_F(OnlyMainTest, WithoutPaletteNoDelayedHideRunsAndTheTrayIsBuilt) {
    ASSERT_TRUE(run_setup());
    EXPECT_EQ(count_lines("Palette window not found during setup"), 1);
    EXPECT_EQ(count_lines("Available windows: [\"main\"]"), 1);
    EXPECT_TRUE(app.tray());
    EXPECT_EQ(run_handlers(), 0u);  // nothing was scheduled
    EXPECT_TRUE(operations_named("hide").empty());
}

// The shell's text must come back unaltered, and the completion line must not be logged.
TEST_F(SetupTest, ATrayFailureEndsSetupWithTheShellsText) {
    app.fail("create_tray", "", "Failed to create menu item: open_main");
    const auto done = setup_app(app, inputs());
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "Failed to create menu item: open_main");
    EXPECT_EQ(count_lines("=== Application setup complete ==="), 0);
}

// An icon is used only if its bytes match width * height * 4. The 3 x 1 case needs 12 bytes and
// has 8, and the 0 x 2 case needs none and has 8; both lose the image without a notice. Only the
// icon with no pixels at all logs one. The tray is still built each time.
TEST_F(SetupTest, TheTrayImageIsLeftOutWhenThereIsNoWholeImage) {
    struct Case {
        config::Icon icon;
        bool notice;
    } cases[] = {
        {{0, 0, {}}, true},
        {{3, 1, testing::kIconPixels}, false},  // 8 bytes for a 3 x 1 image
        {{0, 2, testing::kIconPixels}, false},
    };
    long notices = 0;
    for (const auto& c : cases) {
        // A new app for each case keeps one tray from standing in for another. Nothing runs io in
        // this test, so no delayed handler runs after its app is gone.
        shell::fake::FakeApp fresh;
        auto in = inputs();
        in.default_icon = c.icon;
        ASSERT_TRUE(setup_app(fresh, in));
        ASSERT_TRUE(fresh.tray());
        EXPECT_TRUE(fresh.tray()->icon_rgba.empty());
        EXPECT_EQ(fresh.tray()->tooltip, "Quorvinel");
        EXPECT_EQ(fresh.tray()->menu.size(), 2u);
        notices += c.notice;
        // The log is shared by all cases, so the count is a running total: 1 after the first case
        // and still 1 after the others.
        EXPECT_EQ(count_lines("No default window icon available for tray"), notices);
    }
}

TEST_F(SetupTest, TheTrayItemsOpenTheMainWindowAndQuit) {
    ASSERT_TRUE(run_setup());
    // Hidden first, so that the click has to bring the window back.
    ASSERT_TRUE(app.hide("main"));
    app.click_tray_item("open_main");
    EXPECT_TRUE(app.visible("main"));
    EXPECT_TRUE(app.focused("main"));

    app.clear_records();
    try {
        // The fake shell throws ExitRequested in place of ending the process, so reaching the next
        // line means that quit came back.
        app.click_tray_item("quit");
        ADD_FAILURE() << "quit returned";
    } catch (const ExitRequested& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    // Exactly one save of the window state must be recorded by the time of the exit.
    EXPECT_EQ(operations_named("save_window_state"), (std::vector<std::string>{"3"}));
}

}  // namespace
}  // namespace qv::setup
