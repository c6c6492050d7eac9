#pragma once
// The inserter on the fake desktop and virtual time. `pasted()` lists what the target (the program
// of kTargetWindow, which the options name) received: the text it fetched at each paste keystroke
// (Ctrl+V or Ctrl+Y: the clipboard; Insert: the primary selection, when there is one), unless
// `target_fetches` is off. A clipboard manager, the program of kManagerWindow, asks nothing unless
// a test makes it.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "inserter/inserter.h"
#include "inserter/virtual_clock.h"
#include "platform/fake/clipboard.h"
#include "platform/fake/key_input.h"
#include "platform/fake/password_guard.h"

namespace qv::testing {

using platform::KeyEvent;

inline constexpr platform::NativeWindow kTargetWindow = 0x2a00007;
inline constexpr platform::NativeWindow kManagerWindow = 0x3c00001;

inline KeyEvent vk(std::uint16_t code, bool release = false) {
    return {KeyEvent::Kind::kVirtualKey, code, release};
}
inline KeyEvent unit(std::uint16_t code, bool release = false) {
    return {KeyEvent::Kind::kUnicode, code, release};
}

class InserterTest : public ::testing::Test {
  protected:
    InserterTest() {
        options.target_window = kTargetWindow;
        keys.on_send([this](std::span<const KeyEvent> events) {
            for (const auto& e : events) {
                if (e.kind != KeyEvent::Kind::kVirtualKey || e.release || !target_fetches) continue;
                auto* primary =
                    static_cast<platform::FakeClipboard*>(clipboard.primary_selection());
                platform::FakeClipboard* board = e.code == 'V' || e.code == 'Y' ? &clipboard
                                                 : e.code == 0x2D               ? primary
                                                                                : nullptr;
                if (!board) continue;
                board->ask_formats(kTargetWindow);
                const auto text = board->fetch_text(kTargetWindow);
                std::lock_guard lock(mutex_);
                pasted_.push_back(text.value_or("<no text>"));
            }
        });
    }
    ~InserterTest() override { inserter.wait_until_idle(); }

    std::vector<std::string> pasted() {
        std::lock_guard lock(mutex_);
        return pasted_;
    }

    // The application's: 300 ms restore, 15 ms settle, Ctrl+V, Auto; into kTargetWindow.
    InsertOptions options;
    std::atomic<bool> target_fetches = true;
    platform::FakeClipboard clipboard;
    platform::FakeKeyInput keys;
    platform::FakePasswordGuard guard;
    VirtualClock clock;
    Inserter inserter{{clipboard, keys, guard, clock}};

  private:
    std::mutex mutex_;
    std::vector<std::string> pasted_;
};

}  // namespace qv::testing
