// A notification area balloon (Windows 10 and 11 show it as a toast). Chosen over a toast of
// its own because a toast needs a Start-menu shortcut with an application id, which the zip
// has not, and the WinRT run-time; a balloon needs neither.
//
// Removing the icon ends its balloon, and the shell may hold a balloon back (another
// program's first, Focus assist) or have no taskbar yet (a run at logon). So the icon stays
// until the shell says the balloon was shown and then closed, and the notice counts as seen
// only when it was shown; every wait is bounded.
#include <windows.h>
// After windows.h:
#include <shellapi.h>
#include <wtsapi32.h>

#include <chrono>
#include <string>

#include "platform/codepage/WideWin32.h"
#include "platform/notify/Notify.h"
#include "platform/notify/NotifyShellSeam.h"
#include "platform/program/DynamicLibrary.h"

namespace qelvo::platform::notify {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr wchar_t kWindowClass[] = L"QelvoNotice";

std::wstring Wide(std::string_view utf8, std::size_t maxChars) {
    std::wstring wide = codepage::Wide(utf8);
    if (wide.size() > maxChars)
        wide.resize(maxChars);
    return wide;
}

enum class Stage { kNoIcon, kWaiting, kShown, kDone };

// What the icon's window has heard; read by the loop in ShowNotification.
struct Heard {
    UINT taskbarCreated = 0;
    bool taskbarRestarted = false;
    bool shown = false;
    bool closed = false;  // timed out, clicked, or hidden
};

LRESULT CALLBACK NoticeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* heard = reinterpret_cast<Heard*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (heard != nullptr && message == heard->taskbarCreated && message != 0) {
        heard->taskbarRestarted = true;
        return 0;
    }
    if (heard != nullptr && message == kIconMessage) {
        switch (LOWORD(lParam)) {
            case NIN_BALLOONSHOW:
                heard->shown = true;
                break;
            case NIN_BALLOONUSERCLICK:  // a click on it is as good as seeing it
                heard->shown = true;
                heard->closed = true;
                break;
            case NIN_BALLOONTIMEOUT:
            case NIN_BALLOONHIDE:
                heard->closed = true;
                break;
        }
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A hidden top-level window: a message-only one would never get the TaskbarCreated broadcast.
HWND CreateNoticeWindow(Heard& heard) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = NoticeWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    const HWND window = ::CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"Qelvo", WS_POPUP, 0, 0,
                                          0, 0, nullptr, nullptr, instance, &heard);
    // A run elevated by hand would otherwise not hear the taskbar of the user's session.
    if (window != nullptr)
        ::ChangeWindowMessageFilterEx(window, heard.taskbarCreated, MSGFLT_ALLOW, nullptr);
    return window;
}

// The icon, switched to the shell's version 4 events, then its balloon. False when the
// shell refused any step (no taskbar); what was added is then taken away again.
bool AddIconWithBalloon(const NOTIFYICONDATAW& balloon) {
    const auto notify = Shell().notifyIcon;
    NOTIFYICONDATAW icon = balloon;
    icon.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
    if (!notify(NIM_ADD, &icon)) {
        // A call that timed out may have added it all the same.
        notify(NIM_DELETE, &icon);
        return false;
    }
    icon.uVersion = NOTIFYICON_VERSION_4;
    icon.uFlags = NIF_INFO;
    if (notify(NIM_SETVERSION, &icon) && notify(NIM_MODIFY, &icon))
        return true;
    notify(NIM_DELETE, &icon);
    return false;
}

// Runs the window's messages until `until` or until one arrives.
void PumpUntil(Clock::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
    const DWORD ms = left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    ::MsgWaitForMultipleObjectsEx(0, nullptr, ms, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&message);
}

// The session's logon time from the Terminal Services API (loaded from System32 when asked:
// most runs show no notice). Unknown counts as long ago.
bool LoggedOnMinutesAgo() {
    using Query = BOOL(WINAPI*)(HANDLE, DWORD, WTS_INFO_CLASS, LPWSTR*, DWORD*);
    using Free = void(WINAPI*)(PVOID);
    void* library = program::OpenSystemLibrary("wtsapi32.dll");
    Query query = nullptr;
    Free free = nullptr;
    if (library == nullptr ||
        !program::FindFunction(library, "WTSQuerySessionInformationW", query) ||
        !program::FindFunction(library, "WTSFreeMemory", free))
        return false;
    LPWSTR buffer = nullptr;
    DWORD bytes = 0;
    if (!query(WTS_CURRENT_SERVER_HANDLE, WTS_CURRENT_SESSION, WTSSessionInfo, &buffer, &bytes))
        return false;
    bool recent = false;
    if (bytes >= sizeof(WTSINFOW)) {
        const auto* info = reinterpret_cast<const WTSINFOW*>(buffer);
        // Both in 100 ns steps of the same clock.
        const LONGLONG age = info->CurrentTime.QuadPart - info->LogonTime.QuadPart;
        recent = info->LogonTime.QuadPart > 0 && age >= 0 && age < 5LL * 60 * 10'000'000;
    }
    free(buffer);
    return recent;
}

}  // namespace

ShellSeam& Shell() {
    // At logon the taskbar may take a minute; a balloon queued behind others is shown within
    // seconds each; a shown one stays as long as the user's setting (up to 5 minutes).
    static ShellSeam seam{&::Shell_NotifyIconW, &LoggedOnMinutesAgo, 2min, 5s, 1min, 6min};
    return seam;
}

bool ShowNotification(std::string_view title, std::string_view body) {
    NOTIFYICONDATAW icon{};
    const std::wstring wideTitle = Wide(title, std::size(icon.szInfoTitle) - 1);
    const std::wstring wideBody = Wide(body, std::size(icon.szInfo) - 1);
    if (wideTitle.empty())
        return false;
    Heard heard;
    heard.taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
    const HWND window = CreateNoticeWindow(heard);
    if (!window)
        return false;
    icon.cbSize = sizeof icon;
    icon.hWnd = window;
    icon.uID = 1;
    icon.uCallbackMessage = kIconMessage;
    icon.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (!icon.hIcon)
        icon.hIcon = ::LoadIconW(nullptr, MAKEINTRESOURCEW(32515));  // IDI_WARNING
    wcsncpy(icon.szTip, L"Qelvo", std::size(icon.szTip) - 1);
    wcsncpy(icon.szInfoTitle, wideTitle.c_str(), std::size(icon.szInfoTitle) - 1);
    wcsncpy(icon.szInfo, wideBody.c_str(), std::size(icon.szInfo) - 1);
    icon.dwInfoFlags = NIIF_WARNING;

    const ShellSeam& seam = Shell();
    const auto start = Clock::now();
    // Until the first icon: the taskbar's bound; after that, all tries for a balloon that was
    // not shown (a taskbar that restarted took the icon with it) end with the show's bound.
    Clock::time_point noIconUntil = start;  // one try, unless a taskbar is still to come
    Clock::time_point shownBy{};
    Clock::time_point closedBy{};
    Clock::time_point nextTry = start;
    bool firstTry = true;
    Stage stage = Stage::kNoIcon;
    while (stage != Stage::kDone) {
        const auto now = Clock::now();
        if (heard.taskbarRestarted) {
            heard.taskbarRestarted = false;
            if (heard.shown) {
                stage = Stage::kDone;  // it was seen; the new taskbar has no icon to remove
                continue;
            }
            stage = Stage::kNoIcon;
            nextTry = now;
        }
        switch (stage) {
            case Stage::kNoIcon:
                if (now >= nextTry) {
                    if (AddIconWithBalloon(icon)) {
                        stage = Stage::kWaiting;
                        heard.closed = false;  // the lost icon's balloon, hidden with it
                        if (shownBy == Clock::time_point{}) {
                            shownBy = now + seam.showWait;
                            noIconUntil = shownBy;
                        }
                        continue;
                    }
                    if (firstTry && seam.atLogon())
                        noIconUntil = start + seam.taskbarWait;
                    firstTry = false;
                    nextTry = now + seam.retry;
                }
                if (Clock::now() >= noIconUntil) {
                    stage = Stage::kDone;
                    continue;
                }
                PumpUntil(std::min(noIconUntil, nextTry));
                break;
            case Stage::kWaiting:
                if (heard.shown) {
                    stage = Stage::kShown;
                    closedBy = now + seam.closeWait;
                    continue;
                }
                if (heard.closed || now >= shownBy) {
                    stage = Stage::kDone;
                    continue;
                }
                PumpUntil(shownBy);
                break;
            case Stage::kShown:
                if (heard.closed || now >= closedBy) {
                    stage = Stage::kDone;
                    continue;
                }
                PumpUntil(closedBy);
                break;
            case Stage::kDone:
                break;
        }
    }
    seam.notifyIcon(NIM_DELETE, &icon);
    ::DestroyWindow(window);
    return heard.shown;
}

}  // namespace qelvo::platform::notify
