#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "platform/window/DesktopBackEnd.h"
#include "platform/window/win32/Win32Messages.h"
#include "platform/window/win32/Win32Text.h"

namespace qelvo::platform::window::detail {

namespace {

// The program's window the person is looking at (a dialog over the main window, too): the box
// belongs to it, so it stays above it and gives the focus back to it.
HWND ActiveWindowOfOurs() {
    HWND active = GetActiveWindow();
    wchar_t name[32] = {};
    if (!active || !GetClassNameW(active, name, 32) || std::wstring_view(name) != L"QelvoWindow")
        return nullptr;
    return active;
}

}  // namespace

void ShowBox(std::string_view text, std::string_view caption) {
    const SystemBox box;
    // Task-modal: every window of the program is disabled until the box is dismissed.
    MessageBoxW(ActiveWindowOfOurs(), Wide(text).c_str(), Wide(caption).c_str(),
                MB_OK | MB_TASKMODAL);
}

void OpenAddress(std::string_view address) {
    const SystemBox box;  // the shell's hand-off may run a loop of its own
    ShellExecuteW(nullptr, L"open", Wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace qelvo::platform::window::detail
