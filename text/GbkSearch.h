#pragma once
// Searching and splitting GBK text by the one character rule (text/GbkChar.h): the search that
// web/'s text operations rest on, and the one splitter that they and the JSON document share, so
// that every piece of the program cuts a text in the same places.

#include <cstddef>
#include <string_view>
#include <vector>

#include "text/Text.h"

namespace qelvo {

/// Offset of the first occurrence of `sought` (not empty) that begins on a character boundary
/// at or after the boundary `from`; std::string_view::npos when there is none. With
/// `ignoreCase` the ASCII letters of single-byte characters fold; both bytes of a double-byte
/// character always compare exactly.
[[nodiscard]] std::size_t FindGbk(std::string_view text, std::string_view sought, std::size_t from,
                                  bool ignoreCase = false);

/// Where a search resumes after an occurrence at `at` of `length` bytes: the first character
/// boundary at or after its end.
[[nodiscard]] std::size_t BoundaryAfter(std::string_view text, std::size_t at, std::size_t length);

/// The pieces between occurrences of `separator`, in order. A separator at the start gives an
/// empty first piece, two adjacent separators an empty piece between them; a separator at the
/// very end adds no empty last piece. An empty text gives no pieces; an empty separator gives
/// the whole (non-empty) text as the one piece.
[[nodiscard]] std::vector<Text> SplitText(const Text& text, const Text& separator);

}  // namespace qelvo
