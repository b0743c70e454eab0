#pragma once
// The cookie file of a run without a window: what its bytes give, and why a file cannot be used.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/cookie/CookieEnd.h"
#include "app/cookie/CookieForms.h"
#include "text/Text.h"

namespace qelvo::app {

/// A cookie file larger than this is refused. A cookie is a few kilobytes, but an extension's
/// export of a whole browser's cookies (cookies.txt or JSON, about 100 to 300 bytes a cookie)
/// runs to megabytes; this takes some 50,000 of them and keeps a hostile file bounded.
inline constexpr std::size_t kMaxCookieFileBytes = 16 * 1024 * 1024;

/// A cookie as a source gave it (GBK text), or the problem.
struct TakenCookie {
    Text cookie;
    std::string problem;  ///< empty when `cookie` is good
    /// What was taken, in words and never a value (TakenInWords): "took 3 of 41 cookies from the
    /// cookies.txt file (those api.qelvo.com receives), …"; empty for a plain cookie.
    std::string said;
    /// When it stops working, where the source carries dates (cookies.txt, JSON); else nullopt.
    std::optional<CookieEnd> end;
};

/// Where the cookie goes: the host of ServiceBase() and the paths of both endpoints.
[[nodiscard]] CookieTarget ServiceCookieTarget();

/// The cookie in `bytes` of a cookie file or the stored cookie: UTF-8 text (a leading
/// byte-order mark is dropped) in one of the forms of CookieFromForms for `target` at `now`
/// (seconds since 1970 UTC), converted to GBK as the window converts what is typed. A bare
/// cookie is one line (blanks around it, one trailing line break, LF or CR LF, and one empty
/// line after it are dropped). Refused: nothing left; none of the forms; a bare line with a
/// control byte other than tab; bytes that are not UTF-8. `problem` is a phrase that follows
/// the file's name in a message ("is empty").
[[nodiscard]] TakenCookie CookieFromBytes(std::string_view bytes, const CookieTarget& target,
                                          std::int64_t now);
/// The same for ServiceCookieTarget() at the system clock's time.
[[nodiscard]] TakenCookie CookieFromBytes(std::string_view bytes);

/// The cookie in 编辑框1's text (GBK): a form other than a bare cookie is read as
/// CookieFromBytes reads it (`problem` then follows "the cookie box "); everything else, an
/// empty box too, comes back exactly as typed, as the window always sent it.
[[nodiscard]] TakenCookie CookieFromBox(const Text& box, const CookieTarget& target,
                                        std::int64_t now);
[[nodiscard]] TakenCookie CookieFromBox(const Text& box);

/// The cookie in the file at `path` ("-": standard input), read as a private file and then by
/// CookieFromBytes. Standard input at a terminal is asked for on standard error and read as one
/// line with the echo off. `problem` is the whole message, naming the file ("the cookie file /c is
/// empty"), with the fix where there is one.
[[nodiscard]] TakenCookie ReadCookieFile(std::string_view path);

/// The end of the cookie ReadCookieFile (or another source with dates) last gave in this process
/// when that cookie is `cookie` (GBK); nullopt otherwise. The daily set-up is handed the cookie
/// alone, not its file.
[[nodiscard]] std::optional<CookieEnd> EndOfReadCookie(const Text& cookie);
/// Makes `cookie` the one EndOfReadCookie tells of: every source that reads dates keeps it.
void RememberReadCookie(const TakenCookie& cookie);

}  // namespace qelvo::app
