#pragma once
// How many terminal columns UTF-8 text takes, so that a table of Chinese and English lines up:
// an East Asian wide or fullwidth character takes two, a combining mark none.

#include <cstddef>
#include <string>
#include <string_view>

namespace qelvo {

/// The columns `utf8` takes at a terminal. A byte that starts no valid character takes one
/// (the terminal shows one replacement character for it).
[[nodiscard]] std::size_t DisplayWidth(std::string_view utf8);

/// `utf8` followed by blanks up to `columns` columns; unchanged when it is that wide already.
[[nodiscard]] std::string PaddedTo(std::string utf8, std::size_t columns);

}  // namespace qelvo
