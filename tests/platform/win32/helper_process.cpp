/*
 * Starts the desktop helper as a child process, follows it through its process handle, and reads
 * its windows from outside through their window handles. The constructor launches the program;
 * find_helper_window then polls by class and title until the windows exist, and window_text
 * fetches a control's content across the process boundary. The object owns the process and thread
 * handles until its destructor.
 */
#include "helper_process.h"

#include <stdexcept>
#include <vector>

#include "test_window.h"

namespace qv::testing {
namespace {

// The helper sits beside the test programs (the same output folder).
std::wstring helper_path() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"qv_win32_desktop_helper.exe";
}

}  // namespace

HelperProcess::HelperProcess(const std::wstring& arguments) {
    // The quotes keep a path with spaces in one piece, since the program is named only in the
    // command line.
    std::wstring command = L"\"" + helper_path() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process_))
        throw std::runtime_error("cannot start the desktop helper");
}

HelperProcess::~HelperProcess() {
    if (running()) TerminateProcess(process_.hProcess, 3);
    // TerminateProcess returns before the process is gone, hence the wait before the handles are
    // closed.
    WaitForSingleObject(process_.hProcess, 5000);
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
}

bool HelperProcess::running() const {
    return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

int HelperProcess::wait(DWORD timeout_ms) {
    if (WaitForSingleObject(process_.hProcess, timeout_ms) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    return static_cast<int>(code);
}

HelperWindow find_helper_window(const std::wstring& title) {
    HelperWindow found;
    pump_until([&] {
        found.top = FindWindowW(L"QvDesktopHelper", title.c_str());
        found.edit = found.top ? FindWindowExW(found.top, nullptr, L"Edit", nullptr) : nullptr;
        return found.edit != nullptr;
    });
    // A top window found without its Edit control is dropped, so callers get both handles or
    // neither.
    if (found.edit == nullptr) found = {};
    return found;
}

std::wstring window_text(HWND control) {
    std::vector<wchar_t> buffer(1 << 16);
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(control, WM_GETTEXT, buffer.size(),
                             reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG, 1000,
                             &length))
        return L"<no answer>";
    return std::wstring(buffer.data(), length);
}

}  // namespace qv::testing
