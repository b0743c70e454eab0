#pragma once
// The pieces of script the document's operations are built from (internal to json/). The
// document's globals they name (da, str_Code, str_reg) are declared in JsonHelperScript.js.

#include <cstdint>
#include <optional>

#include "text/Text.h"

namespace qelvo::statements {

/// The code that reads the value of `expression` as JSON text, backslash marks turned back.
[[nodiscard]] Text JsonTextCode(const Text& expression);
/// The code that reads the value of `expression` as text (GetText's plain form), marks turned
/// back.
[[nodiscard]] Text PlainTextCode(const Text& expression);
/// The code that reads an array element `element` as it is (a string stays one), marks turned
/// back.
[[nodiscard]] Text ItemTextCode(const Text& element);
/// `value` escaped for a single-quoted script string: backslash, both quotes, CR and LF, by
/// characters, never by bytes.
[[nodiscard]] Text EscapedForSingleQuotes(const Text& value);
/// `value` in single quotes, nothing escaped.
[[nodiscard]] Text Quoted(const Text& value);
/// An array index as script.
[[nodiscard]] Text Index(std::int32_t index);
/// `number` as a script number, "%.13g" in the C locale; nothing for inf and NaN.
[[nodiscard]] std::optional<Text> NumberLiteral(double number);
/// What GetAllValues joins the values with inside the engine, in GBK:
/// "[2020年7月20日20时0分0秒]" (pinned by the tests).
[[nodiscard]] const Text& ValueSeparator();
/// The engine's numbers as the system keeps them: truncated toward zero, low 32 bits.
[[nodiscard]] std::int32_t LowBits(double value);

}  // namespace qelvo::statements
