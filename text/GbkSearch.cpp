#include "text/GbkSearch.h"

#include <algorithm>

#include "platform/codepage/Ascii.h"
#include "text/GbkChar.h"

namespace qelvo {

namespace {

using platform::codepage::ToAsciiLower;

// `sought` (non-empty) at boundary `at`. Folding follows the sought's own characters: once
// the bytes before agree, the text's characters line up with them.
bool MatchesAt(std::string_view text, std::size_t at, std::string_view sought, bool ignoreCase) {
    if (sought.size() > text.size() - at)
        return false;
    if (!ignoreCase)
        return text.compare(at, sought.size(), sought) == 0;
    for (std::size_t i = 0; i < sought.size();) {
        if (IsGbkLead(static_cast<unsigned char>(sought[i]))) {
            const std::size_t width = std::min<std::size_t>(2, sought.size() - i);
            if (text.compare(at + i, width, sought.substr(i, width)) != 0)
                return false;
            i += width;
        } else {
            if (ToAsciiLower(sought[i]) != ToAsciiLower(text[at + i]))
                return false;
            ++i;
        }
    }
    return true;
}

}  // namespace

std::size_t FindGbk(std::string_view text, std::string_view sought, std::size_t from,
                    bool ignoreCase) {
    const char first = ignoreCase ? ToAsciiLower(sought[0]) : sought[0];
    for (std::size_t i = from; i < text.size() && sought.size() <= text.size() - i;
         i = NextGbkChar(text, i)) {
        const char c = ignoreCase ? ToAsciiLower(text[i]) : text[i];
        if (c == first && MatchesAt(text, i, sought, ignoreCase))
            return i;
    }
    return std::string_view::npos;
}

std::size_t BoundaryAfter(std::string_view text, std::size_t at, std::size_t length) {
    std::size_t i = at;
    while (i < at + length && i < text.size())
        i = NextGbkChar(text, i);
    return i;
}

std::vector<Text> SplitText(const Text& text, const Text& separator) {
    std::vector<Text> pieces;
    if (text.empty())
        return pieces;
    if (separator.empty()) {
        pieces.push_back(text);
        return pieces;
    }
    const std::string_view t = text.view();
    const std::string_view sep = separator.view();
    std::size_t begin = 0;
    for (std::size_t at = FindGbk(t, sep, 0); at != std::string_view::npos;
         at = FindGbk(t, sep, BoundaryAfter(t, at, sep.size()))) {
        pieces.emplace_back(t.substr(begin, at - begin));
        begin = at + sep.size();
    }
    if (begin < t.size())
        pieces.emplace_back(t.substr(begin));
    return pieces;
}

}  // namespace qelvo
