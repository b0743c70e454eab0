#pragma once
// The cookie file of a run without a window: what its bytes give, and why a file cannot be used.

#include <cstddef>
#include <string>
#include <string_view>

#include "text/Text.h"

namespace qelvo::app {

/// A cookie file larger than this is refused: a cookie is a few kilobytes at most.
inline constexpr std::size_t kMaxCookieFileBytes = 64 * 1024;

/// A cookie as a source gave it (GBK text), or the problem.
struct TakenCookie {
    Text cookie;
    std::string problem;  ///< empty when `cookie` is good
};

/// The cookie in `bytes` of a cookie file or the stored cookie: one line of UTF-8 text (a leading
/// byte-order mark and one trailing line break, LF or CR LF, are dropped), converted to GBK as
/// the window converts what is typed. Refused: nothing left; a control byte other than tab
/// (a second line, binary data); bytes that are not UTF-8. `problem` is a phrase that follows
/// the file's name in a message ("is empty").
[[nodiscard]] TakenCookie CookieFromBytes(std::string_view bytes);

/// The cookie in the file at `path` ("-": standard input), read as a private file and then by
/// CookieFromBytes. Standard input at a terminal is asked for on standard error and read as one
/// line with the echo off. `problem` is the whole message, naming the file ("the cookie file /c is
/// empty"), with the fix where there is one.
[[nodiscard]] TakenCookie ReadCookieFile(std::string_view path);

}  // namespace qelvo::app
