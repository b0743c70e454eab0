#pragma once
// What the notification area balloon (NotifyShell.cpp) is given by the shell, replaceable so
// that a test can play the taskbar: take or refuse the icon, and send the balloon's events to
// the icon's window as the shell does.

#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <chrono>

namespace qelvo::platform::notify {

struct ShellSeam {
    /// Shell_NotifyIconW by default.
    BOOL(WINAPI* notifyIcon)(DWORD message, PNOTIFYICONDATAW data);
    /// Whether the user's session began a few minutes ago, so that a taskbar may still come;
    /// otherwise (a server, a session that has none) the balloon is not waited for.
    bool (*atLogon)();
    /// How long the icon is tried for when there is no taskbar yet at logon, with a retry
    /// every `retry` besides the taskbar's "TaskbarCreated" broadcast.
    std::chrono::milliseconds taskbarWait;
    std::chrono::milliseconds retry;
    /// How long a taken balloon may wait to be shown (queued behind others, Focus assist), and
    /// how long a shown one may stay before the icon goes without the shell's word.
    std::chrono::milliseconds showWait;
    std::chrono::milliseconds closeWait;
};

/// The seam in use; tests change it before calling ShowNotification.
ShellSeam& Shell();

/// The callback message the icon's window gets from the shell (NOTIFYICON_VERSION_4: the
/// event in LOWORD(lParam), the icon's id in HIWORD(lParam)).
inline constexpr UINT kIconMessage = WM_APP + 1;

}  // namespace qelvo::platform::notify
