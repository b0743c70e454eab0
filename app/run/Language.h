#pragma once
// Every message a person reads outside the window's fixed texts goes through Tr: the English
// text is its key in the catalog, and {1}…{9} stand for the arguments in order, so that a
// translation may reorder them.

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace qelvo::app {

/// `english` in the person's language with {N} replaced by args[N-1], UTF-8. A {N} without its
/// argument stays as written; "{{" is a literal "{".
[[nodiscard]] std::string TrArgs(std::string_view english, std::span<const std::string_view> args);

/// Tr("Stored the cookie in {1}.", path): every argument is text; numbers go in as
/// std::to_string(n).
template <class... Args>
[[nodiscard]] std::string Tr(std::string_view english, const Args&... args) {
    const std::array<std::string_view, sizeof...(Args)> list{std::string_view(args)...};
    return TrArgs(english, list);
}

}  // namespace qelvo::app
