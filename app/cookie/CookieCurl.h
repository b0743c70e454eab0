#pragma once
// A browser's Copy as cURL command: its Cookie headers (-H) and cookie options (-b). Private to
// app/cookie.

#include <string_view>

#include "app/cookie/CookieFormTypes.h"

namespace qelvo::app::detail {

/// `text` starts with the word curl or curl.exe (any case), then a blank or its end.
[[nodiscard]] bool StartsWithCurl(std::string_view text);

/// The cookie of the cURL command `text`, or its problem.
[[nodiscard]] FormCookie FromCurl(std::string_view text);

}  // namespace qelvo::app::detail
