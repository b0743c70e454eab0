#include "platform/window/WindowRules.h"

#include <algorithm>
#include <cctype>

#include "platform/codepage/Ascii.h"

namespace qelvo::platform::window {

std::string WithLineBreaks(std::string_view text, std::string_view lineBreak) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            result += lineBreak;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            result += c;
        }
    }
    return result;
}

bool IsBrowserAddress(std::string_view address) {
    const auto startsWith = [address](std::string_view prefix) {
        return address.size() >= prefix.size() &&
               std::equal(prefix.begin(), prefix.end(), address.begin(),
                          [](char a, char b) { return a == codepage::ToAsciiLower(b); });
    };
    const std::size_t schemeEnd = startsWith("https://") ? 8 : startsWith("http://") ? 7 : 0;
    if (schemeEnd == 0 || address.size() == schemeEnd || address[schemeEnd] == '/')
        return false;
    for (std::size_t i = schemeEnd; i < address.size(); ++i) {
        const auto byte = static_cast<unsigned char>(address[i]);
        if (byte <= 0x20 || byte == 0x7F)
            return false;
        if (byte == '%' && (i + 2 >= address.size() ||
                            !std::isxdigit(static_cast<unsigned char>(address[i + 1])) ||
                            !std::isxdigit(static_cast<unsigned char>(address[i + 2]))))
            return false;
    }
    return true;
}

}  // namespace qelvo::platform::window
