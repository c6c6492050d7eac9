/*
 * Drives handle_hotkey_press against a fake app and a fake focus source, then compares what was
 * recorded: the remembered target window, the ordered window operations, the events delivered to
 * pages and the printed lines. One press notes the window in front, shows and focuses the palette
 * and sends two events. The order matters, because once the palette has the focus the user's
 * window is no longer in front. A second fixture runs the same press without a palette window.
 */
#include "app/hotkey/press.h"

#include <chrono>
#include <future>

#include "app/windows/windows_fixture.h"

namespace qv::app_hotkey {
namespace {

using shell::fake::Delivery;
using Lines = std::vector<std::string>;

class PressTest : public windows::testing::WindowsTest {
  protected:
    using WindowsTest::WindowsTest;
    // Grouped by event, then by page: both pages get the data change before either hears of the
    // hotkey. Neither event carries a payload.
    const std::vector<Delivery> kBothEventsToBothPages{
        {"main", "prompts-data-changed", nullptr},
        {"palette", "prompts-data-changed", nullptr},
        {"main", "hotkey-triggered", nullptr},
        {"palette", "hotkey-triggered", nullptr},
    };
};

TEST_F(PressTest, RecordsTheTargetThenShowsAndFocusesThePaletteAndSendsBothEvents) {
    // The front window is a child, yet the target recorded is kForeign.
    focus.set_foreground(kForeignChild);
    handle_hotkey_press(app, focus);
    EXPECT_EQ(target(), kForeign);
    // The two native_handle reads come before show, as the target must be settled while the old
    // window is still in front. The trailing blank in "emit_all " is the empty window label.
    EXPECT_EQ(operation_names(),
              (Lines{"native_handle palette", "native_handle main", "show palette",
                     "set_focus palette", "emit_all ", "emit_all "}));
    EXPECT_EQ(app.deliveries(), kBothEventsToBothPages);
    EXPECT_TRUE(app.focused("palette"));
    EXPECT_EQ(log.lines(), (Lines{"🔥 HOTKEY TRIGGERED! 🔥 Showing palette..."}));
}

TEST_F(PressTest, APressOverOurOwnWindowsOrNoneKeepsTheTargetAndStillShowsThePalette) {
    set_target(kForeign);
    // The palette, the main window and no window at all: none may replace the target already set.
    for (std::optional<shell::NativeWindow> front :
         {std::optional(handle_of("palette")), std::optional(handle_of("main")),
          std::optional<shell::NativeWindow>()}) {
        app.clear_records();
        focus.set_foreground(front);
        handle_hotkey_press(app, focus);
        EXPECT_EQ(target(), kForeign);
        EXPECT_EQ(app.deliveries(), kBothEventsToBothPages);
    }
}

TEST_F(PressTest, APressAsksForTheListToBeReadBesideTheWindowSteps) {
    std::promise<void> asked;
    // The promise can be set once, so the callback allows for a single request per press.
    state->list_refresher = std::make_shared<ListRefresher>([&] { asked.set_value(); });
    handle_hotkey_press(app, focus);
    EXPECT_EQ(asked.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(app.deliveries(), kBothEventsToBothPages);
    // The callback refers to the local promise, so the refresher is let go before the promise is
    // destroyed.
    state->list_refresher.reset();
}

TEST_F(PressTest, EveryFailedStepIsPrintedAndTheNextStillRuns) {
    // Failures are keyed by operation and label; emit_all has an empty label, so this one entry
    // makes both emits fail.
    app.fail("show", "palette", "gone");
    app.fail("set_focus", "palette", "refused");
    app.fail("emit_all", "", "no pages");
    handle_hotkey_press(app, focus);
    EXPECT_EQ(operation_names(),
              (Lines{"show palette", "set_focus palette", "emit_all ", "emit_all "}));
    EXPECT_EQ(log.lines(),
              (Lines{"🔥 HOTKEY TRIGGERED! 🔥 Showing palette...", "Failed to show palette: gone",
                     "Failed to focus palette: refused",
                     "Failed to emit prompts-data-changed event: no pages",
                     "Failed to emit hotkey-triggered event: no pages"}));
}

class PressWithoutPaletteTest : public windows::testing::WindowsTest {
  protected:
    PressWithoutPaletteTest() : WindowsTest({"main"}) {}
};

// The target is still recorded, but with just one window of our own to compare. The two events
// belong to the palette path and are not sent on the fallback.
TEST_F(PressWithoutPaletteTest, ShowsAndFocusesTheMainWindowAndSendsNoEvent) {
    focus.set_foreground(kForeign);
    app.fail("set_focus", "main", "refused");
    handle_hotkey_press(app, focus);
    EXPECT_EQ(target(), kForeign);
    EXPECT_EQ(operation_names(), (Lines{"native_handle main", "show main", "set_focus main"}));
    EXPECT_TRUE(app.deliveries().empty());
    EXPECT_EQ(log.lines(), (Lines{"🔥 HOTKEY TRIGGERED! 🔥 Showing palette...",
                                  "ERROR: Palette window not found, falling back to main window",
                                  "Failed to focus main window: refused"}));
}

}  // namespace
}  // namespace qv::app_hotkey
