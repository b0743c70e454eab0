#include "platform/window/win32/Win32Text.h"

#include "platform/codepage/Codepage.h"

namespace qelvo::platform::window::detail {

// wchar_t is UTF-16 on Windows, so the two string types hold the same units.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Wide(std::string_view gbk) {
    const std::u16string text = codepage::GbkToUtf16(gbk);
    return std::wstring(text.begin(), text.end());
}

std::string Gbk(std::wstring_view text) {
    return codepage::Utf16ToGbk(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace qelvo::platform::window::detail
