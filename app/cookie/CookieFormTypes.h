#pragma once
// The values the cookie's forms share: the target a cookie goes to, and what a form gives.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qelvo::app {

/// A cookie, whatever form it came in, is at most this many bytes: the stored cookie keeps it
/// and its line break in 64 KiB, and servers refuse a request header of far less.
inline constexpr std::size_t kMaxCookieBytes = 64 * 1024 - 1;

enum class CookieForm { kBare, kHeaderLine, kCurl, kCookiesTxt, kJson, kFirefox };

/// Where the cookie goes: what a browser weighs before it sends a stored cookie.
struct CookieTarget {
    std::string host;                ///< lower case, without port: "api.qelvo.com"
    bool https = true;               ///< cookies marked secure are sent over https only
    std::vector<std::string> paths;  ///< the request paths (no query); a cookie must fit each
};

struct FormCookie {
    /// UTF-8. Bare: the line as given, less the blanks and line break around it; every other
    /// form: "name=value; name=value", in the order of the source.
    std::string cookie;
    std::string problem;  ///< a phrase after the source's name ("is empty"); empty when good
    CookieForm form = CookieForm::kBare;
    std::size_t taken = 0;    ///< name=value pairs in `cookie`
    std::size_t offered = 0;  ///< cookies the file (or Firefox, for the host) holds; else `taken`
    bool dated = false;       ///< the form carries expiry dates (cookies.txt, JSON, Firefox)
    /// The earliest expiry among the cookies taken, seconds since 1970-01-01 UTC; nullopt when
    /// none has one (they end with the browser session) or the form carries no dates.
    std::optional<std::int64_t> expires;
};

}  // namespace qelvo::app
