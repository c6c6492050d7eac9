/*
 * Sends item ids straight to handle_tray_menu_event and compares the exact lines it logs and what
 * it did to the fixture's in-memory app. Failures are planted with app.fail before the call, so
 * the tests show which steps still run after an earlier one is refused. run_setup is not called,
 * as the handler is given just the app and an id.
 */
#include "app/setup/tray_menu.h"

#include "setup_fixture.h"

namespace qv::setup {
namespace {

using shell::fake::ExitRequested;
using testing::Lines;
using testing::SetupTest;

TEST_F(SetupTest, OpenMainFocusesEvenWhenTheShowFails) {
    app.fail("show", "main", "refused");
    handle_tray_menu_event(app, "open_main");
    EXPECT_TRUE(app.focused("main"));
    EXPECT_EQ(log.lines(), (Lines{"Failed to show main window from tray: refused"}));

    app.fail("set_focus", "main", "refused");
    handle_tray_menu_event(app, "open_main");
    // The line from the first call is still in the log, so only the last one is compared.
    EXPECT_EQ(log.lines().back(), "Failed to focus main window from tray: refused");
}

TEST_F(SetupTest, OpenMainOnAVisibleWindowOnlyFocusesItAgainAndPrintsNothing) {
    ASSERT_TRUE(app.show("main"));
    handle_tray_menu_event(app, "open_main");
    EXPECT_TRUE(app.visible("main"));
    EXPECT_TRUE(app.focused("main"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(SetupTest, QuitExitsWithZeroEvenWhenTheSaveFails) {
    app.fail("save_window_state", "", "Io(\"cannot create\")");
    try {
        handle_tray_menu_event(app, "quit");
        // Reached only if quit comes back; the fake app ends it by throwing ExitRequested, which
        // carries the exit code.
        ADD_FAILURE() << "quit returned";
    } catch (const ExitRequested& exit) {
        EXPECT_EQ(exit.code, 0);
    }
    EXPECT_EQ(operations_named("save_window_state"), (std::vector<std::string>{"3"}));
    EXPECT_EQ(log.lines(),
              (Lines{"Quit selected from tray menu; saving window state and exiting app.",
                     "Failed to save window state on quit: Io(\"cannot create\")"}));
}

TEST_F(SetupTest, OtherItemsArePrintedQuotedAndChangeNothing) {
    // A capital letter or a trailing space must not match a real id. The third id shows that a
    // quote and a newline are escaped, which keeps the message on one line.
    for (const char* id : {"Open_main", "quit ", "a\"b\n"}) handle_tray_menu_event(app, id);
    EXPECT_EQ(log.lines(), (Lines{"Unhandled tray menu item: \"Open_main\"",
                                  "Unhandled tray menu item: \"quit \"",
                                  "Unhandled tray menu item: \"a\\\"b\\n\""}));
    EXPECT_TRUE(app.operations().empty());
}

class NoMainTrayTest : public SetupTest {
  protected:
    NoMainTrayTest() : SetupTest({"palette"}) {}
};

TEST_F(NoMainTrayTest, OpenMainWithoutTheWindowIsPrinted) {
    handle_tray_menu_event(app, "open_main");
    EXPECT_EQ(log.lines(), (Lines{"Main window not found when handling tray menu"}));
}

}  // namespace
}  // namespace qv::setup
