#include "platform/win32/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>

#include "helper_process.h"

namespace qv::platform {
namespace {

// Puts `units` on the clipboard as they are, as another program may.
void put_raw_units(std::wstring_view units) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, units.size() * sizeof(wchar_t));
    std::memcpy(GlobalLock(block), units.data(), units.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
}

TEST(Win32Clipboard, UnicodeTextsRoundTripAndEachWriteMovesTheChangeCount) {
    Win32Clipboard clipboard;
    const std::string texts[] = {
        "plain",
        "\xC3\xA0\xC3\xA9\xC3\xAE\xC3\xB5\xC3\xBC \xC5\x93 \xE2\x82\xAC",  // accents, euro sign
        "emoji \xF0\x9F\x98\x80 and \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
        "lines\r\nand\ttabs\n",
        std::string(100 * 1024 - 1, 'x') + "\xC3\xA9",
        "",
    };
    for (const std::string& text : texts) {
        const std::uint64_t before = clipboard.change_count();
        ASSERT_TRUE(clipboard.write_text(text)) << text.substr(0, 40);
        EXPECT_NE(clipboard.change_count(), before) << text.substr(0, 40);
        const auto read = clipboard.read_text();
        ASSERT_TRUE(read) << text.substr(0, 40);
        EXPECT_EQ(*read, text);
    }
}

TEST(Win32Clipboard, ReadingMovesNothingAndAnEmptiedClipboardHasNoText) {
    Win32Clipboard clipboard;
    ASSERT_TRUE(clipboard.write_text("before"));
    const std::uint64_t written = clipboard.change_count();
    ASSERT_TRUE(clipboard.read_text());
    EXPECT_EQ(clipboard.change_count(), written);

    ASSERT_TRUE(clipboard.empty());
    EXPECT_NE(clipboard.change_count(), written);
    EXPECT_EQ(clipboard.read_text(), std::unexpected(ClipboardError::kNoText));
}

// `text` copied by a second program of the session, done when this returns.
void copy_elsewhere(const std::wstring& text) {
    qv::testing::HelperProcess copier(L"copy \"" + text + L"\"");
    ASSERT_EQ(copier.wait(5000), 0);
}

// Putting an earlier text back, or emptying the clipboard, after another program copied since our
// last read or write must keep that copy: it is the later one.
TEST(Win32Clipboard, AWriteOrEmptyLeavesACopyMadeSinceTheLastReadOrWrite) {
    Win32Clipboard clipboard;
    struct Case {
        bool read_last;  // our last call before the copy: a read, else the write itself
        bool empty;      // then empty(), else write_text()
    };
    for (const Case c :
         {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "read last " << c.read_last << ", empty " << c.empty);
        ASSERT_TRUE(clipboard.write_text("pasted"));
        if (c.read_last) {
            ASSERT_EQ(clipboard.read_text(), "pasted");
        }
        copy_elsewhere(L"theirs");
        const std::uint64_t copied = clipboard.change_count();
        EXPECT_TRUE(c.empty ? clipboard.empty() : clipboard.write_text("saved before the paste"));
        EXPECT_EQ(clipboard.change_count(), copied);
        EXPECT_EQ(clipboard.read_text(), "theirs");
    }

    // Once read, the copy is known and is replaced as before.
    ASSERT_EQ(clipboard.read_text(), "theirs");
    ASSERT_TRUE(clipboard.write_text("mine"));
    EXPECT_EQ(clipboard.read_text(), "mine");
    copy_elsewhere(L"theirs again");
    ASSERT_EQ(clipboard.read_text(), "theirs again");
    ASSERT_TRUE(clipboard.empty());
    EXPECT_EQ(clipboard.read_text(), std::unexpected(ClipboardError::kNoText));

    // Before its first call a clipboard has seen nothing: its first write replaces any copy.
    copy_elsewhere(L"before");
    Win32Clipboard fresh;
    ASSERT_TRUE(fresh.write_text("first"));
    EXPECT_EQ(fresh.read_text(), "first");
}

TEST(Win32Clipboard, ATextIsReadUpToItsFirstNulWithUnpairedSurrogatesReplaced) {
    Win32Clipboard clipboard;
    ASSERT_TRUE(clipboard.write_text(std::string("before\0after", 12)));
    EXPECT_EQ(clipboard.read_text(), "before");

    put_raw_units(std::wstring_view(L"a\xD800z\0", 4));
    EXPECT_EQ(clipboard.read_text(), "a\xEF\xBF\xBDz");
}

TEST(Win32Clipboard, AClipboardHeldOpenByAnotherProgramFailsAtOnceToOpen) {
    Win32Clipboard clipboard;
    ASSERT_TRUE(clipboard.write_text("kept"));
    const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"qv-clipboard-held");
    const HANDLE release = CreateEventW(nullptr, TRUE, FALSE, L"qv-clipboard-release");
    {
        qv::testing::HelperProcess holder(L"hold-clipboard qv-clipboard-held qv-clipboard-release");
        ASSERT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0);
        EXPECT_EQ(clipboard.write_text("lost"), std::unexpected(ClipboardError::kOpenFailed));
        EXPECT_EQ(clipboard.read_text(), std::unexpected(ClipboardError::kOpenFailed));
        EXPECT_EQ(clipboard.empty(), std::unexpected(ClipboardError::kOpenFailed));
        SetEvent(release);
        EXPECT_EQ(holder.wait(5000), 0);
    }
    CloseHandle(ready);
    CloseHandle(release);
    EXPECT_EQ(clipboard.read_text(), "kept");
}

}  // namespace
}  // namespace qv::platform
