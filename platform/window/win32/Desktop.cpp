#include "platform/window/Desktop.h"

#include <windows.h>
// after windows.h, which they need
#include <shellapi.h>

#include "platform/window/DesktopHooks.h"
#include "platform/window/WindowRules.h"
#include "platform/window/win32/WideText.h"

namespace qelvo::platform::window {

void ShowMessageBox(std::string_view text, std::optional<std::string_view> caption) {
    const std::string title = detail::MessageBoxCaption(caption);
    if (auto hook = detail::MessageBoxHook()) {
        hook(std::string(text), title);
        return;
    }
    // No owner; task-modal disables every window of the program until the box is dismissed.
    MessageBoxW(nullptr, detail::Wide(text).c_str(), detail::Wide(title).c_str(),
                MB_OK | MB_TASKMODAL);
}

void OpenInBrowser(std::string_view address) {
    if (auto hook = detail::BrowserHook()) {
        hook(std::string(address));
        return;
    }
    if (IsBrowserAddress(address))
        ShellExecuteW(nullptr, L"open", detail::Wide(address).c_str(), nullptr, nullptr,
                      SW_SHOWNORMAL);
}

}  // namespace qelvo::platform::window
