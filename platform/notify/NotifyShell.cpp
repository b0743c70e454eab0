// A notification area balloon (Windows 10 and 11 show it as a toast). Chosen over a toast of
// its own because a toast needs a Start-menu shortcut with an application id, which the zip
// has not, and the WinRT run-time; a balloon needs neither.
#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <chrono>
#include <string>

#include "platform/codepage/WideWin32.h"
#include "platform/notify/Notify.h"

namespace qelvo::platform::notify {

namespace {

// How long the icon stays for the balloon to be seen; the scheduled run ends after it.
constexpr DWORD kShowMs = 10'000;

std::wstring Wide(std::string_view utf8, std::size_t maxChars) {
    std::wstring wide = codepage::Wide(utf8);
    if (wide.size() > maxChars)
        wide.resize(maxChars);
    return wide;
}

}  // namespace

bool ShowNotification(std::string_view title, std::string_view body) {
    NOTIFYICONDATAW icon{};
    const std::wstring wideTitle = Wide(title, std::size(icon.szInfoTitle) - 1);
    const std::wstring wideBody = Wide(body, std::size(icon.szInfo) - 1);
    if (wideTitle.empty())
        return false;
    const HWND window = ::CreateWindowExW(0, L"STATIC", L"Qelvo", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                          nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!window)
        return false;
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_TIP | NIF_INFO;
    icon.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (!icon.hIcon)
        icon.hIcon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32515));  // IDI_WARNING
    wcsncpy(icon.szTip, L"Qelvo", std::size(icon.szTip) - 1);
    wcsncpy(icon.szInfoTitle, wideTitle.c_str(), std::size(icon.szInfoTitle) - 1);
    wcsncpy(icon.szInfo, wideBody.c_str(), std::size(icon.szInfo) - 1);
    icon.dwInfoFlags = NIIF_WARNING;
    // No notification area (a service session, a server core) refuses the icon.
    const bool shown = ::Shell_NotifyIconW(NIM_ADD, &icon) != FALSE;
    if (shown) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kShowMs);
        while (std::chrono::steady_clock::now() < end) {
            MSG message;
            while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                ::DispatchMessageW(&message);
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        }
        ::Shell_NotifyIconW(NIM_DELETE, &icon);
    }
    ::DestroyWindow(window);
    return shown;
}

}  // namespace qelvo::platform::notify
