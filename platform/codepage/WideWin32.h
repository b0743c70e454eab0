#pragma once
// Utf16.h's pair for the wide strings of the Windows calls, where wchar_t is a UTF-16 unit.

#include <string>
#include <string_view>

#include "platform/codepage/Utf16.h"

namespace qelvo::platform::codepage {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "a Windows header: wchar_t is UTF-16 there");

[[nodiscard]] inline std::wstring Wide(std::string_view utf8) {
    const std::u16string utf16 = Utf8ToUtf16(utf8);
    return std::wstring(utf16.begin(), utf16.end());
}

[[nodiscard]] inline std::string Utf8(std::wstring_view wide) {
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

}  // namespace qelvo::platform::codepage
