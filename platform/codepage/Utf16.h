#pragma once
// The one UTF-8 <-> UTF-16 pair: every path, name and text that crosses to a wide system call
// goes through it (WideWin32.h gives it the wchar_t strings of those calls).
//
// Bad input, one rule, the one Codepage.h states for every charset: it becomes U+FFFD and the
// conversion goes on after it.
// - UTF-8: each byte that is not part of a well-formed sequence is one U+FFFD (a stray
//   continuation byte, an overlong form, an encoded surrogate, a form beyond U+10FFFF, a lead
//   byte whose sequence is broken before its end); a well-formed start that the end of the
//   input cuts short is one U+FFFD (a start no sequence has, such as E0 80, is one a byte).
// - UTF-16: each lone surrogate (a high one not followed by a low one, a low one alone) is
//   one U+FFFD.
// Why replace rather than fail: every input has exactly one result, so no caller can take a
// failure for an empty string (an empty path means something else to each call; an empty
// title showed no notice at all); text on its way to the screen keeps every good character;
// and a path the system gave that holds a lone surrogate comes back as another name, which
// fails where it is opened instead of quietly meaning something else (the program's own path
// is refused outright: ProgramPathWin32.cpp).
// Nothing else changes: no byte-order mark is added or dropped, NUL is a character like any
// other. Pure code, not the system's converters, so the rule is the same on every system.

#include <cstddef>
#include <string>
#include <string_view>

namespace qelvo::platform::codepage {

[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view utf8);

[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view utf16);

/// The length (1 to 4) of the well-formed UTF-8 sequence that starts at `at` of `utf8`, its code
/// point in `*code` when asked; 0 when none starts there (a byte the rule above replaces).
[[nodiscard]] std::size_t Utf8SequenceAt(std::string_view utf8, std::size_t at,
                                         char32_t* code = nullptr);

/// Appends the code point `c` as UTF-8; a surrogate or a value past U+10FFFF as U+FFFD, by the
/// rule above.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace qelvo::platform::codepage
