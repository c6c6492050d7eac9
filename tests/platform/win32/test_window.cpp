/*
 * Creates real windows on the calling thread and runs that thread's message loop for as long as a
 * test waits for something. Creation, focus changes and destruction all lean on pump_until,
 * because a window reacts only when its own thread processes messages. A TestWindow must therefore
 * be used and destroyed on the thread that made it.
 */
#include "test_window.h"

#include <stdexcept>
#include <thread>

namespace qv::testing {
namespace {

constexpr wchar_t kClassName[] = L"QvTestWindow";

void register_class_once() {
    // Runs once per process. A failure is remembered, so later calls throw again without a new
    // attempt.
    static const bool registered = [] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = DefWindowProcW;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = kClassName;
        return RegisterClassW(&window_class) != 0;
    }();
    if (!registered) throw std::runtime_error("RegisterClassW failed");
}

}  // namespace

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Asked after the queue is drained and before the deadline is checked, so it is asked at
        // least once even with a zero timeout.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TestWindow::TestWindow(const wchar_t* control_class, DWORD style) {
    register_class_once();
    // Loading the library registers the RichEdit20W class, without which creating the control
    // fails.
    if (std::wstring_view(control_class).starts_with(L"RichEdit")) LoadLibraryW(L"riched20.dll");
    top_ = CreateWindowExW(0, kClassName, L"qv test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 400,
                           200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (top_ == nullptr) throw std::runtime_error("CreateWindowExW failed for the test window");
    control_ = CreateWindowExW(0, control_class, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 5,
                               5, 380, 150, top_, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (control_ == nullptr) {
        // The destructor does not run when the constructor throws, so the top window is destroyed
        // here.
        DestroyWindow(top_);
        throw std::runtime_error("CreateWindowExW failed for the control");
    }
}

TestWindow::~TestWindow() { destroy(); }

void TestWindow::destroy() {
    // Destroying the top window destroys the control with it.
    if (top_ != nullptr) DestroyWindow(top_);
    // Cleared so that the destructor can follow an explicit destroy().
    top_ = control_ = nullptr;
    pump_until([] { return true; });
}

std::wstring TestWindow::text() const {
    // One extra unit for the terminator: "secret" needs 7, and the resize below cuts back to the 6
    // copied.
    std::wstring out(static_cast<std::size_t>(GetWindowTextLengthW(control_)) + 1, L'\0');
    out.resize(static_cast<std::size_t>(
        GetWindowTextW(control_, out.data(), static_cast<int>(out.size()))));
    return out;
}

bool TestWindow::bring_to_front() {
    SetForegroundWindow(top_);
    SetFocus(control_);
    return pump_until([&] { return GetForegroundWindow() == top_ && GetFocus() == control_; });
}

}  // namespace qv::testing
