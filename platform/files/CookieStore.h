#pragma once
// The account's cookie kept for the daily run, protected as ProtectedStore.h says
// (~/.config/qelvo/cookie on Linux, %LOCALAPPDATA%\Qelvo\cookie.dat on Windows).

#include <string>
#include <string_view>

#include "platform/files/ProtectedStore.h"

namespace qelvo::platform::files {

/// A cookie is a few kilobytes; anything larger is not one we stored.
inline constexpr ProtectedFile kCookieFile{
    .name = "cookie", .what = "the cookie", .storeAgain = "qelvo --daily", .maxBytes = 64 * 1024};

/// Where the cookie is kept, for the person (a path); empty when the folder is unknown.
[[nodiscard]] inline std::string CookiePlace() {
    return ProtectedPlace(kCookieFile);
}

/// Keeps `bytes` (the cookie file's text: one line of UTF-8), replacing what was kept,
/// atomically: a failure leaves the old cookie.
inline Done StoreCookie(std::string_view bytes) {
    return StoreProtected(kCookieFile, bytes);
}

/// The kept bytes; `done.missing` when none are kept.
[[nodiscard]] inline Content LoadCookie() {
    return LoadProtected(kCookieFile);
}

/// Removes the kept cookie; none kept is no error.
inline Done RemoveCookie() {
    return RemoveProtected(kCookieFile);
}

}  // namespace qelvo::platform::files
