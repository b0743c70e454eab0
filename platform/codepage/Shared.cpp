#include "platform/codepage/Shared.h"

#include "platform/codepage/Codepage.h"

namespace qelvo::platform::codepage {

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

std::optional<std::string> Convert(std::string_view bytes, std::string_view from,
                                   std::string_view to) {
    auto wide = Decode(bytes, from);
    if (!wide)
        return std::nullopt;
    return Encode(*wide, to);
}

}  // namespace qelvo::platform::codepage
