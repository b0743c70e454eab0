#pragma once
// Small text rules of HTTP shared by the request layer's units: case-blind comparison, tokens,
// line splitting, path encoding. Internal to platform/internet.

#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage/Ascii.h"

namespace qelvo::platform::internet::detail {

/// Equal but for the case of ASCII letters, as header names, schemes and methods compare.
[[nodiscard]] bool EqualNoCase(std::string_view a, std::string_view b);
[[nodiscard]] bool StartsWithNoCase(std::string_view text, std::string_view prefix);

/// An RFC 9110 token: what a header name and a method consist of; never empty.
[[nodiscard]] bool IsToken(std::string_view s);

/// A control byte other than tab: what no header line may carry.
using codepage::IsControlByte;

/// The lines of `text` split at CR LF, CR or LF (a lone CR or LF ends a line too, so that
/// none can reach the wire inside one); a break at the very end adds no empty line.
[[nodiscard]] std::vector<std::string_view> SplitLines(std::string_view text);

/// `path` as it goes on the request line: "/" put in front when it does not start with one;
/// control bytes, blanks and bytes of 0x7F and above percent-encoded (capital hex digits);
/// everything else as given.
[[nodiscard]] std::string EncodePath(std::string_view path);

/// `s` without leading and trailing spaces and tabs (HTTP's optional white space).
[[nodiscard]] std::string_view TrimSpacesAndTabs(std::string_view s);

}  // namespace qelvo::platform::internet::detail
