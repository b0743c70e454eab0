#pragma once
// The window's controls hold GBK; the program's words (fixed texts, Tr's, paths, masked URLs)
// are UTF-8. These two make one from the other for the window's files.

#include <string>
#include <string_view>

#include "text/Text.h"

namespace qelvo::app {

/// A fixed text of the window (u8"…") as its controls hold it.
[[nodiscard]] inline std::string Gbk(std::u8string_view utf8) {
    return GbkText(utf8).str();
}

/// Words in UTF-8 from elsewhere (Tr, paths, times, errors) as the controls hold them.
[[nodiscard]] inline std::string GbkOf(const std::string& utf8) {
    return Gbk(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

}  // namespace qelvo::app
