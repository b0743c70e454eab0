#pragma once
// Inside the code-page layer: what its iconv and Windows builds share (Shared.cpp).

#include <optional>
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

}  // namespace qelvo::platform::codepage
