#pragma once
// Private to the Win32 back-end: GBK bytes <-> the system's UTF-16 strings.

#include <string>
#include <string_view>

namespace qelvo::platform::window::detail {

/// GBK bytes as UTF-16; invalid bytes become U+FFFD.
[[nodiscard]] std::wstring Wide(std::string_view gbk);
/// UTF-16 as GBK bytes; characters GBK lacks become "?".
[[nodiscard]] std::string Gbk(std::wstring_view text);

}  // namespace qelvo::platform::window::detail
