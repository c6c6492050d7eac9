#pragma once
// Windows for the Win32 desktop tests, made on the calling thread: a visible top-level window
// holding one focused child control. The thread must process its messages (pump_until) for the
// control to take keyboard input.
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

namespace qv::testing {

// Processes this thread's messages until `done` answers true (true) or `timeout` passes (false).
bool pump_until(const std::function<bool()>& done,
                std::chrono::milliseconds timeout = std::chrono::seconds(5));

class TestWindow {
  public:
    // `control_class` e.g. L"Edit" or L"RichEdit20W" (whose library is loaded first).
    explicit TestWindow(const wchar_t* control_class, DWORD style = 0);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND top() const { return top_; }
    HWND control() const { return control_; }
    std::wstring text() const;

    // Makes the window the foreground window with the keyboard focus on the control; false when
    // the system did not follow within the timeout.
    bool bring_to_front();
    void destroy();

  private:
    HWND top_ = nullptr;
    HWND control_ = nullptr;
};

}  // namespace qv::testing
