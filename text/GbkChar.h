#pragma once
// Where the characters of a GBK Text begin: the one rule every search, split, trim and case
// change steps by.
//
// A byte >= 0x80 is the lead byte of a double-byte character and takes the next byte with it,
// whatever that byte is; a lone lead byte at the very end is a character of its own. The rule
// asks nothing of the second byte, so that all operations agree on the boundaries even in text
// that is no valid GBK (a stray byte in an answer, a value cut short): a separator is found, or
// not found, in the same places by every splitter.

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace qelvo {

/// True when `byte` starts a double-byte character (any byte >= 0x80, 0x80 and 0xFF included).
[[nodiscard]] constexpr bool IsGbkLead(unsigned char byte) noexcept {
    return byte >= 0x80;
}

/// Offset of the character after the one that starts at offset `i` (< s.size()): i + 2 after a
/// lead byte, i + 1 otherwise, never past s.size().
[[nodiscard]] constexpr std::size_t NextGbkChar(std::string_view s, std::size_t i) noexcept {
    return std::min(s.size(), i + (IsGbkLead(static_cast<unsigned char>(s[i])) ? 2 : 1));
}

}  // namespace qelvo
