#pragma once
// The double-byte character rule, restated naively for the fuzz targets' own checks: any byte
// >= 0x80 leads a character that takes the next byte with it (a lone lead byte at the very end
// is a character of its own). Kept apart from the library's walker so that a fault there does
// not hide in the check too.

#include <string_view>
#include <vector>

namespace qelvo::fuzz {

/// starts[i] is true when a character begins at byte i; starts[size] is true too.
inline std::vector<bool> CharacterStarts(std::string_view s) {
    std::vector<bool> starts(s.size() + 1, false);
    for (std::size_t i = 0; i < s.size();) {
        starts[i] = true;
        i += static_cast<unsigned char>(s[i]) >= 0x80 && i + 1 < s.size() ? 2 : 1;
    }
    starts[s.size()] = true;
    return starts;
}

/// True for the blanks a trim removes: the space and the ideographic space A1 A1.
inline bool IsBlankAt(std::string_view s, std::size_t i, std::size_t width) {
    return (width == 1 && s[i] == ' ') ||
           (width == 2 && s.substr(i, 2) == std::string_view("\xA1\xA1", 2));
}

}  // namespace qelvo::fuzz
