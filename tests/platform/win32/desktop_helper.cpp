// A second program on the Wine desktop for the tests, started by HelperProcess:
//   desktop_helper edit TITLE                   a window titled TITLE holding a focused Edit
//                                               control, until it is closed
//   desktop_helper hold-clipboard READY RELEASE keeps the clipboard open from setting the event
//                                               READY until RELEASE is set (at most 10 s)
//   desktop_helper copy TEXT                    puts TEXT on the clipboard as a copy of its own
//                                               window, and ends
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <cstring>
#include <string_view>

namespace {

// A window of this process to own the clipboard while it is open.
HWND message_window() {
    return CreateWindowExW(0, L"Static", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                           nullptr);
}

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    if (message == WM_SETFOCUS) {
        SetFocus(GetWindow(window, GW_CHILD));
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

int run_edit(const wchar_t* title) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = window_proc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"QvDesktopHelper";
    RegisterClassW(&window_class);
    const HWND top = CreateWindowExW(0, L"QvDesktopHelper", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     50, 50, 400, 200, nullptr, nullptr, nullptr, nullptr);
    const HWND edit = CreateWindowExW(0, L"Edit", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 5, 5,
                                      380, 150, top, nullptr, nullptr, nullptr);
    if (top == nullptr || edit == nullptr) return 1;
    SetForegroundWindow(top);
    SetFocus(edit);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

int run_hold_clipboard(const wchar_t* ready, const wchar_t* release) {
    const HANDLE ready_event = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready);
    const HANDLE release_event = OpenEventW(SYNCHRONIZE, FALSE, release);
    // Opened for a window: Wine lets an owner-less open share the clipboard with another.
    const HWND owner = message_window();
    if (ready_event == nullptr || release_event == nullptr || !OpenClipboard(owner)) return 1;
    SetEvent(ready_event);
    WaitForSingleObject(release_event, 10000);
    CloseClipboard();
    return 0;
}

int run_copy(std::wstring_view text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (block == nullptr) return 1;
    std::memcpy(GlobalLock(block), text.data(), text.size() * sizeof(wchar_t));
    GlobalUnlock(block);
    if (!OpenClipboard(message_window())) return 1;
    const bool set = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, block) != nullptr;
    CloseClipboard();
    return set ? 0 : 1;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count == 3 && std::wstring_view(args[1]) == L"edit") return run_edit(args[2]);
    if (count == 4 && std::wstring_view(args[1]) == L"hold-clipboard")
        return run_hold_clipboard(args[2], args[3]);
    if (count == 3 && std::wstring_view(args[1]) == L"copy") return run_copy(args[2]);
    return 2;
}
