#pragma once
// One desktop notification: org.freedesktop.Notifications on the session bus (Linux), a
// notification area balloon (Windows).

#include <string_view>

namespace qelvo::platform::notify {

/// Shows `title` and `body` (UTF-8) to the person at the desktop and returns at once, or
/// within a few seconds when the desktop does not answer. False when no notification service
/// took it (no session bus, no service on it: a server, a CI machine); that is no error.
bool ShowNotification(std::string_view title, std::string_view body);

}  // namespace qelvo::platform::notify
