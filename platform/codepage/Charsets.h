#pragma once
// Inside the code-page layer: the charsets it knows and the rules of Codepage.h's error policy
// that every back-end keeps the same way (CodepageIconv.cpp, CodepageWin32.cpp).

#include <optional>
#include <string>
#include <string_view>

namespace qelvo::platform::codepage {

/// The charsets the layer knows; each build maps them onto its own converter.
enum class Charset {
    kUtf8,
    kGbk,
    kGb18030,
    kBig5,
    kWindows1252,
    kUtf16Le,
    kUtf16Be,
    kAscii,
    kLatin1
};

/// The charset a name stands for, the names as the system spells them and without regard to
/// ASCII case: UTF-8/UTF8, GBK/CP936/X-GBK, GB2312 (read as its GBK superset, as the platform
/// does), GB18030, BIG5, Windows-1252, Unicode/UTF-16/UTF-16LE, UnicodeFFFE/UTF-16BE,
/// US-ASCII/ASCII, ISO-8859-1/Latin1; nullopt for any other name.
[[nodiscard]] std::optional<Charset> CharsetNamed(std::string_view name);

/// What a byte sequence that is no character decodes as.
inline constexpr char16_t kReplacement = u'\uFFFD';
/// What a character the target charset lacks encodes as.
inline constexpr char kMissing = '?';
/// The byte-order mark, as decoded.
inline constexpr char16_t kByteOrderMark = u'\uFEFF';

[[nodiscard]] constexpr bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
[[nodiscard]] constexpr bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

/// Whether `tail`, shorter than any whole GB18030 character, is the start of one (then it is a
/// character cut by the end of the text, one mark, rather than bad bytes): a lead byte
/// 0x81-0xFE, then for a four-byte form a digit 0x30-0x39 and another lead byte.
[[nodiscard]] bool Gb18030CouldBegin(std::string_view tail);

/// Drops a leading byte-order mark from `text` decoded from `charset`, when that is UTF-8 or
/// UTF-16 (in any other charset U+FEFF is a character like another).
void DropLeadingByteOrderMark(Charset charset, std::u16string& text);

}  // namespace qelvo::platform::codepage
