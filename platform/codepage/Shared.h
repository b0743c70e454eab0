#pragma once
// Inside the code-page layer: what its iconv and Windows builds share (Shared.cpp).

#include <string_view>

namespace qelvo::platform::codepage {

/// Charset names compare without regard to the case of ASCII letters.
[[nodiscard]] bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace qelvo::platform::codepage
