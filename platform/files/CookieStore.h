#pragma once
// The account's cookie kept for the daily run, protected by the system for the current user:
// on Linux a file only the user can read (~/.config/qelvo/cookie, 0600 in a 0700 folder: the
// keyring is locked while nobody is logged in, which is when a timer runs), on Windows a file
// under %LOCALAPPDATA%\Qelvo encrypted for the user with DPAPI.

#include <string>
#include <string_view>

#include "platform/files/PrivateFiles.h"

namespace qelvo::platform::files {

/// Where the cookie is kept, for the person (a path); empty when the folder is unknown.
[[nodiscard]] std::string CookiePlace();

/// Keeps `bytes` (the cookie file's text: one line of UTF-8), replacing what was kept,
/// atomically: a failure leaves the old cookie.
Done StoreCookie(std::string_view bytes);

/// The kept bytes; `done.missing` when none are kept.
[[nodiscard]] Content LoadCookie();

/// Removes the kept cookie; none kept is no error.
Done RemoveCookie();

}  // namespace qelvo::platform::files
