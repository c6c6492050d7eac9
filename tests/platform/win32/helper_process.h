#pragma once
// The desktop helper (desktop_helper.cpp) run as a second process of the Wine session, ended by
// its handle (closed, then terminated if it does not end within 5 s) when the object goes.
#include <windows.h>

#include <string>

namespace qv::testing {

class HelperProcess {
  public:
    // `arguments` after the program name, e.g. L"edit title".
    explicit HelperProcess(const std::wstring& arguments);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    bool running() const;
    // Waits up to `timeout_ms` for the process to end; its exit code, or -1 when still running.
    int wait(DWORD timeout_ms);

  private:
    PROCESS_INFORMATION process_{};
};

// The windows of the helper started with "edit TITLE", once both exist (up to 5 s); nullptr
// members when they did not appear.
struct HelperWindow {
    HWND top = nullptr;
    HWND edit = nullptr;
};
HelperWindow find_helper_window(const std::wstring& title);

// The text of `control` in any process (WM_GETTEXT, waiting at most 1 s for its owner).
std::wstring window_text(HWND control);

}  // namespace qv::testing
