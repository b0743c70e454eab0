#pragma once
// ASCII, the part every charset the system meets has in common: the letters that fold, and
// whether a text holds nothing else (it then reads the same in each of them). Header only, so
// that every layer folds case by the same rule: the request layer's header names, the charset
// names, and the text operations on GBK (which fold single-byte characters only).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qelvo::platform::codepage {

/// A-Z as a-z; every other byte unchanged.
[[nodiscard]] constexpr char ToAsciiLower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// a-z as A-Z; every other byte unchanged.
[[nodiscard]] constexpr char ToAsciiUpper(char c) noexcept {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// Byte for byte equal once A-Z are folded to a-z.
[[nodiscard]] constexpr bool EqualIgnoringAsciiCase(std::string_view a,
                                                    std::string_view b) noexcept {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ToAsciiLower(a[i]) != ToAsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

/// A control byte other than tab (0x00-0x1F, 0x7F): what no header line, cookie or output
/// line may carry.
[[nodiscard]] constexpr bool IsControlByte(char c) noexcept {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F;
}

/// How many bytes `bytes` starts with before its first byte of 0x80 or above (its size when it
/// has none). Eight bytes at a time: the script engine checks every call's text with it, the
/// helper script's kilobytes included, and copies the ASCII runs of every answer it decodes.
[[nodiscard]] inline std::size_t AsciiPrefix(std::string_view bytes) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if ((word & 0x8080808080808080u) != 0) {
            break;
        }
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) {
        ++i;
    }
    return i;
}

/// No byte of 0x80 or above.
[[nodiscard]] inline bool IsAscii(std::string_view bytes) noexcept {
    return AsciiPrefix(bytes) == bytes.size();
}

/// No UTF-16 unit of 0x80 or above.
[[nodiscard]] constexpr bool IsAscii(std::u16string_view units) noexcept {
    for (char16_t unit : units) {
        if (unit >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace qelvo::platform::codepage
