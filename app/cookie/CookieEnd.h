#pragma once
// When a stored cookie stops working, as far as its source said: the earliest expiry date of
// the cookies taken, or none when they all end with the browser session. Only cookies.txt and
// JSON exports carry dates. Kept in a small file of its own beside the stored cookie (a date
// is no secret), so that --status tells it without reading the cookie.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qelvo::app {

struct CookieEnd {
    std::optional<std::int64_t> expires;  ///< seconds since 1970 UTC; nullopt: the session's end
    friend bool operator==(const CookieEnd&, const CookieEnd&) = default;
};

/// "expires on 2030-03-17 17:46 UTC", or "ends with the browser session".
[[nodiscard]] std::string CookieEndInWords(const CookieEnd& end);

/// The kept file's text ("expires 1900000000\n", "session\n"), and back; nullopt for anything
/// else.
[[nodiscard]] std::string CookieEndBytes(const CookieEnd& end);
[[nodiscard]] std::optional<CookieEnd> CookieEndFromBytes(std::string_view bytes);

/// Keeps `end` beside the stored cookie, replacing what was kept; nullopt (a source without
/// dates, or no cookie stored any more) removes it. Returns the problem, empty when done.
std::string KeepCookieEnd(const std::optional<CookieEnd>& end);
/// What KeepCookieEnd kept; nullopt when nothing is kept or it cannot be read.
[[nodiscard]] std::optional<CookieEnd> LoadCookieEnd();

}  // namespace qelvo::app
