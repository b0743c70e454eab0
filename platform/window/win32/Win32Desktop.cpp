#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "platform/window/DesktopBackEnd.h"
#include "platform/window/win32/Win32Text.h"

namespace qelvo::platform::window::detail {

void ShowBox(std::string_view text, std::string_view caption) {
    // No owner; task-modal disables every window of the program until the box is dismissed.
    MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(), MB_OK | MB_TASKMODAL);
}

void OpenAddress(std::string_view address) {
    ShellExecuteW(nullptr, L"open", Wide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace qelvo::platform::window::detail
