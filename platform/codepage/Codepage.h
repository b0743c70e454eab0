#pragma once
// Character-set conversion over the system's converters: iconv (CodepageIconv.cpp) or, on
// Windows, the code-page calls (CodepageWin32.cpp), where a charset the system lacks is unknown
// (Wine has no GB18030).
//
// Error policy, the same for every call:
// - a byte sequence that is not valid in the source charset becomes U+FFFD, one per bad byte
//   (per bad two-byte unit in UTF-16, such as a lone surrogate), and decoding goes on after it;
//   an incomplete sequence at the very end (an odd last byte of UTF-16, too) becomes one U+FFFD;
// - a character the target charset lacks becomes "?", and encoding goes on after it;
// - a leading byte-order mark is dropped when decoding UTF-8 or UTF-16; none is written;
// - an unknown charset name gives std::nullopt. Known: UTF-8, GBK/CP936 (GB2312 is read as
//   its GBK superset), GB18030, BIG5, Windows-1252, UTF-16 little- ("Unicode") and big-endian
//   ("UnicodeFFFE"), US-ASCII, ISO-8859-1, in the spellings Charsets.h lists, any ASCII case.
// Nothing is ever cut short silently: the output covers the whole input.

#include <optional>
#include <string>
#include <string_view>

namespace qelvo::platform::codepage {

/// `bytes` written in `charset`, decoded to UTF-16.
[[nodiscard]] std::optional<std::u16string> Decode(std::string_view bytes,
                                                   std::string_view charset);

/// `text` encoded in `charset`.
[[nodiscard]] std::optional<std::string> Encode(std::u16string_view text, std::string_view charset);

/// GBK bytes as UTF-16, exactly as Decode(gbk, "GBK") gives them. Text that is all ASCII (the
/// same units in both) skips the converter: nearly every text that crosses to the window or
/// the script engine is.
[[nodiscard]] std::u16string GbkToUtf16(std::string_view gbk);

/// UTF-16 as GBK bytes, exactly as Encode(text, "GBK") gives them; ASCII skips the converter.
[[nodiscard]] std::string Utf16ToGbk(std::u16string_view text);

/// Decode in `from`, then encode in `to`.
[[nodiscard]] std::optional<std::string> Convert(std::string_view bytes, std::string_view from,
                                                 std::string_view to);

}  // namespace qelvo::platform::codepage
