// The inserter over the Win32 clipboard, keys and password guard: into test windows of this
// program and into an Edit control of a second program.
#include <gtest/gtest.h>

#include "helper_process.h"
#include "inserter/inserter.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/key_input.h"
#include "platform/win32/password_guard.h"
#include "test_window.h"

namespace qv {
namespace {

using qv::testing::pump_until;
using qv::testing::TestWindow;

// Joins the inserter to the real Win32 backends, fresh for each test. The clipboard belongs to the
// whole desktop, so the tests first write the text they expect to find again.
class InserterOnWin32 : public ::testing::Test {
  protected:
    // Runs while the members are still alive, so work the inserter has put off, such as restoring
    // the clipboard, ends before the backends go.
    ~InserterOnWin32() override { inserter_.wait_until_idle(); }

    // Inserts while this thread keeps processing its windows' messages.
    std::expected<InsertOutcome, InsertError> insert(std::string_view text) {
        return inserter_.insert(options_, text);
    }

    platform::Win32Clipboard clipboard_;
    platform::Win32KeyInput keys_;
    platform::Win32PasswordGuard guard_;
    // Auto leaves the choice of method to the inserter; the test with the second program checks
    // that it chose the clipboard.
    InsertOptions options_{.restore_delay_ms = 100,
                           .settle_delay_ms = 15,
                           .paste_keys = {},
                           .method = InsertMethod::Auto};
    // Declared last, so it is built after the backends it uses and destroyed before them.
    Inserter inserter_{{clipboard_, keys_, guard_, system_clock()}};
};

struct GuardCase {
    const wchar_t* control_class;
    DWORD style;
    bool refused;
};

// Each control class is tried with and without ES_PASSWORD, so the style alone explains a refusal.
TEST_F(InserterOnWin32, APasswordControlIsRefusedAndTheSameControlWithoutTheStyleIsNot) {
    const GuardCase cases[] = {
        {L"Edit", ES_PASSWORD, true},
        {L"Edit", 0, false},
        {L"RichEdit20W", ES_PASSWORD, true},
        {L"RichEdit20W", 0, false},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.style ? "password " : "plain ")
                                          << (c.control_class[0] == L'E' ? "Edit" : "RichEdit"));
        // Written anew in each round, so a refused insertion can be shown to have left the
        // clipboard as it was.
        ASSERT_TRUE(clipboard_.write_text("earlier"));
        TestWindow window(c.control_class, c.style);
        ASSERT_TRUE(window.bring_to_front());
        const auto result = insert("secret");
        if (c.refused) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().display(),
                      "Password field detected - insertion blocked for security");
            EXPECT_EQ(clipboard_.read_text(), "earlier");
        } else {
            ASSERT_TRUE(result) << result.error().display();
            // The control belongs to this thread and takes its input only while messages are
            // processed, so the text is polled for.
            EXPECT_TRUE(pump_until([&] { return window.text() == L"secret"; }));
        }
        // Without this wait, a late restore from this round could overwrite the text the next
        // round writes.
        inserter_.wait_until_idle();
    }
}

TEST_F(InserterOnWin32, PastesIntoAnotherProgramAndPutsTheEarlierClipboardTextBack) {
    ASSERT_TRUE(clipboard_.write_text("earlier text"));
    qv::testing::HelperProcess helper(L"edit qv-insert-target");
    const auto [top, edit] = qv::testing::find_helper_window(L"qv-insert-target");
    ASSERT_NE(edit, nullptr);
    // Only the top window is raised: SetFocus does not reach windows of another process, so the
    // focus inside is the helper's own affair.
    SetForegroundWindow(top);
    ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == top; }));

    // UTF-8 in, UTF-16 out: C3 A9 becomes the one unit 00E9, while F0 9F 98 80 becomes U+1F600, a
    // surrogate pair of two units.
    const std::string text = "Prompt: caf\xC3\xA9 \xF0\x9F\x98\x80\r\nsecond line";
    const auto outcome = insert(text);
    ASSERT_TRUE(outcome) << outcome.error().display();
    EXPECT_EQ(outcome->method, InsertMethod::Clipboard);
    EXPECT_TRUE(pump_until([&] {
        return qv::testing::window_text(edit) == L"Prompt: caf\u00E9 \U0001F600\r\nsecond line";
    })) << "the Edit control holds "
        << qv::testing::window_text(edit).size() << " units";

    // The earlier text comes back only after a delay, so reading sooner could still find the
    // pasted text.
    inserter_.wait_until_idle();
    EXPECT_EQ(clipboard_.read_text(), "earlier text");
}

}  // namespace
}  // namespace qv
