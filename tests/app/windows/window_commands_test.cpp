/*
 * Runs the window commands against the in-memory shell and checks four things: the result, the
 * windows' state, the operations and events the shell recorded, and the printed lines. Failures
 * are injected by operation name and window label, which shows where a command stops and which
 * failures it only prints. Loops over several cases clear records and injected failures first,
 * because the fixture's shell lives through the whole test.
 */
#include "app/windows/window_commands.h"

#include "windows_fixture.h"

namespace qv::windows {
namespace {

using shell::fake::Delivery;
using shell::fake::ExitRequested;
using Lines = std::vector<std::string>;
using testing::WindowsTest;

TEST_F(WindowsTest, ShowMainWindowShowsAndFocuses) {
    ASSERT_TRUE(show_main_window(app));
    EXPECT_TRUE(app.visible("main"));
    EXPECT_TRUE(app.focused("main"));
    EXPECT_EQ(log.lines(), (Lines{"=== show_main_window command called ===",
                                  "Main window found, showing and focusing...",
                                  "Main window operations completed"}));
}

// A failed call is recorded too: when "show" fails the list is just "show main", and when
// "set_focus" fails it holds both, so the list shows how far the command got.
TEST_F(WindowsTest, ShowMainWindowStopsAtTheFirstFailure) {
    struct Case {
        const char* failing;
        const char* error;
        Lines operations;
    } cases[] = {
        {"show", "Failed to show main window: no display", {"show main"}},
        {"set_focus", "Failed to focus main window: no display", {"show main", "set_focus main"}},
    };
    // Without both clears, the second case would still fail at "show" and would count the first
    // case's operations.
    for (const auto& c : cases) {
        app.clear_records();
        app.clear_failures();
        app.fail(c.failing, "main", "no display");
        const auto result = show_main_window(app);
        ASSERT_FALSE(result) << c.failing;
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(operation_names(), c.operations);
    }
}

// Showing the palette has a side effect on insertion: the window in front beforehand becomes the
// target. One broadcast reaches both pages, hence a delivery for "main" and one for "palette".
TEST_F(WindowsTest, ShowPaletteRecordsTheTargetShowsFocusesAndBroadcasts) {
    focus.set_foreground(kForeign);
    ASSERT_TRUE(show_palette(app, desktop));
    EXPECT_EQ(target(), kForeign);
    EXPECT_TRUE(app.visible("palette"));
    EXPECT_TRUE(app.focused("palette"));
    EXPECT_EQ(app.deliveries(),
              (std::vector<Delivery>{{"main", "prompts-data-changed", nullptr},
                                     {"palette", "prompts-data-changed", nullptr}}));
    EXPECT_EQ(
        log.lines(),
        (Lines{
            "=== show_palette command called ===", "Palette window found, showing and focusing...",
            "Palette visibility before show: false", "Palette visibility after show: true",
            "Palette operations completed", "Prompts-data-changed event emitted successfully"}));
}

// With the palette itself in front, recording must skip it; otherwise the palette would replace
// kForeign as its own insertion target.
TEST_F(WindowsTest, ShowPaletteOverItselfKeepsTheTargetAndStillBroadcasts) {
    set_target(kForeign);
    focus.set_foreground(handle_of("palette"));
    ASSERT_TRUE(show_palette(app, desktop));
    EXPECT_EQ(target(), kForeign);
    EXPECT_EQ(app.deliveries().size(), 2u);
}

TEST_F(WindowsTest, ShowPaletteOnlyPrintsFailedQueriesAndBroadcast) {
    // One injected failure answers each visibility query, before and after the show, so both
    // messages appear below.
    app.fail("is_visible", "palette", "query failed");
    // The broadcast is addressed to no single window, so its failure is set under an empty label.
    app.fail("emit_all", "", "page gone");
    ASSERT_TRUE(show_palette(app, desktop));
    EXPECT_TRUE(app.focused("palette"));
    EXPECT_EQ(log.lines(), (Lines{"=== show_palette command called ===",
                                  "Palette window found, showing and focusing...",
                                  "Failed to check palette visibility: query failed",
                                  "Failed to check palette visibility after show: query failed",
                                  "Palette operations completed",
                                  "Failed to emit prompts-data-changed event: page gone"}));
}

// Unlike the visibility queries, these two steps end the command with an error, and the pages are
// not told to reload.
TEST_F(WindowsTest, ShowPaletteFailuresOfShowOrFocusSendNoEvent) {
    for (const auto& [failing, error] :
         {std::pair{"show", "Failed to show palette: refused"},
          std::pair{"set_focus", "Failed to focus palette: refused"}}) {
        app.clear_records();
        app.clear_failures();
        app.fail(failing, "palette", "refused");
        const auto result = show_palette(app, desktop);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), error);
        EXPECT_TRUE(app.deliveries().empty()) << failing;
        // A failed show must also keep the command from trying the focus.
        if (std::string(failing) == "show") {
            for (const auto& op : app.operations()) EXPECT_NE(op.name, "set_focus");
        }
    }
}

// The fixture with the main window alone, for the commands' behaviour when the palette doesn't
// exist.
class NoPaletteTest : public WindowsTest {
  protected:
    NoPaletteTest() : WindowsTest({"main"}) {}
};

// The target is recorded before the palette is looked up, so it changes even though the command
// then fails.
TEST_F(NoPaletteTest, ShowPaletteStillRecordsTheTarget) {
    focus.set_foreground(kForeign);
    const auto result = show_palette(app, desktop);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Palette window not found");
    EXPECT_EQ(target(), kForeign);
}

// A missing palette is an error for show_palette but a success for these two, which do nothing
// beyond printing their first line.
TEST_F(NoPaletteTest, HideAndReloadAreUnitAndPrintOnlyTheirEntry) {
    EXPECT_TRUE(hide_palette(app));
    EXPECT_TRUE(reload_palette_prompts(app));
    EXPECT_EQ(log.lines(), (Lines{"=== hide_palette command called ===",
                                  "=== reload_palette_prompts command called ==="}));
    EXPECT_TRUE(app.deliveries().empty());
    EXPECT_TRUE(app.operations().empty());
}

// The palette is shown first, so that the visibility check proves the hide changed something.
TEST_F(WindowsTest, HidePaletteHidesOrReportsTheShellsError) {
    ASSERT_TRUE(show_palette(app, desktop));
    ASSERT_TRUE(hide_palette(app));
    EXPECT_FALSE(app.visible("palette"));
    EXPECT_EQ(log.lines().back(), "Palette hidden successfully");

    app.fail("hide", "palette", "refused");
    const auto result = hide_palette(app);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Failed to hide palette: refused");
}

// The event has the same name as show_palette's broadcast but goes to one window, so "main" gets
// no delivery.
TEST_F(WindowsTest, ReloadReachesThePalettesPageOnly) {
    ASSERT_TRUE(reload_palette_prompts(app));
    EXPECT_EQ(app.deliveries(),
              (std::vector<Delivery>{{"palette", "prompts-data-changed", nullptr}}));
    EXPECT_EQ(log.lines().back(), "Prompts data changed event emitted to palette");

    app.fail("emit_to", "palette", "page gone");
    const auto result = reload_palette_prompts(app);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Failed to emit reload event: page gone");
}

// The in-memory shell's exit throws ExitRequested, which lets the test see the code and carry on;
// quit_app returning normally is a failure. The order matters: the window state is saved before
// the exit, and a failed save is printed but doesn't stop the exit.
TEST_F(WindowsTest, QuitSavesSizeAndPositionThenExitsWithZero) {
    for (bool save_fails : {false, true}) {
        app.clear_records();
        app.clear_failures();
        if (save_fails) app.fail("save_window_state", "", "Io(\"cannot write\")");
        try {
            (void)quit_app(app);
            ADD_FAILURE() << "quit_app returned";
        } catch (const ExitRequested& exit) {
            EXPECT_EQ(exit.code, 0);
        }
        const auto ops = app.operations();
        // Exactly two operations in both rounds: a failed save is neither retried nor allowed to
        // skip the exit.
        ASSERT_EQ(ops.size(), 2u);
        EXPECT_EQ(ops[0].name, "save_window_state");
        EXPECT_EQ(ops[0].detail, "3");
        EXPECT_EQ(ops[1].name, "exit");
        if (save_fails) {
            EXPECT_EQ(log.lines().back(),
                      "Failed to save window state on quit_app: Io(\"cannot write\")");
        }
    }
}

}  // namespace
}  // namespace qv::windows
