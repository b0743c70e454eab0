#pragma once
// How a string the engine gives is read as a truth value or a number, the way the legacy
// engine's callers read it.

#include <optional>
#include <string_view>

namespace qelvo::platform::script {

/// The number a string reads as, only when it is a plain decimal number: optional blanks
/// (space, tab, CR, LF, VT, FF) around it, an optional sign, digits with an optional fraction
/// (at least one digit in all) and an optional exponent with digits. One past a double's
/// range reads as 0. Nothing for any other text ("0x10", "Infinity", "1e", "", ".").
[[nodiscard]] std::optional<double> StringAsNumber(std::string_view s);
/// A string as a truth value: "true"/"false" in any letter case with blanks around them, else
/// a number other than 0 (StringAsNumber); anything else is false.
[[nodiscard]] bool StringAsBool(std::string_view s);

}  // namespace qelvo::platform::script
