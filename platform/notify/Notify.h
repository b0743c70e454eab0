#pragma once
// One desktop notification: org.freedesktop.Notifications on the session bus (Linux), a
// notification area balloon (Windows).

#include <string_view>

namespace qelvo::platform::notify {

/// Shows `title` and `body` (UTF-8) to the person at the desktop. The session bus's service
/// takes it at once (or the call gives up within a few seconds when the desktop does not
/// answer). The balloon stays until the shell showed it and it was closed or timed out,
/// waiting for a taskbar at logon: seconds usually, a few minutes at most. False when no
/// notification service took it (no session bus, no service on it: a server, a CI machine)
/// or, for the balloon, when the shell never showed it; that is no error.
bool ShowNotification(std::string_view title, std::string_view body);

}  // namespace qelvo::platform::notify
