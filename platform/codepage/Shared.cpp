#include "platform/codepage/Shared.h"

#include "platform/codepage/Codepage.h"

#include <algorithm>
#include <cstdint>

namespace qelvo::platform::codepage {

namespace {

template <typename Unit>
bool IsAscii(std::basic_string_view<Unit> text) {
    return std::all_of(text.begin(), text.end(),
                       [](Unit unit) { return static_cast<std::uint32_t>(unit) < 0x80; });
}

}  // namespace

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::u16string GbkToUtf16(std::string_view gbk) {
    if (IsAscii(gbk))
        return std::u16string(gbk.begin(), gbk.end());
    return Decode(gbk, "GBK").value_or(std::u16string());
}

std::string Utf16ToGbk(std::u16string_view text) {
    if (IsAscii(text))
        return std::string(text.begin(), text.end());
    return Encode(text, "GBK").value_or(std::string());
}

std::optional<std::string> Convert(std::string_view bytes, std::string_view from,
                                   std::string_view to) {
    auto wide = Decode(bytes, from);
    if (!wide)
        return std::nullopt;
    return Encode(*wide, to);
}

}  // namespace qelvo::platform::codepage
