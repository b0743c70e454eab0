#pragma once
// Base64 as the signing channels want it (RFC 4648 section 4).

#include "text/Text.h"

namespace qelvo {

/// `bytes` in the standard alphabet (A-Z a-z 0-9 + /), padded with "=" to a multiple of four
/// characters, no line breaks: "" -> "", "f" -> "Zg==", "fo" -> "Zm8=", "foo" -> "Zm9v".
/// n bytes give 4 * ceil(n / 3) characters.
[[nodiscard]] Text Base64(const Bytes& bytes);

}  // namespace qelvo
