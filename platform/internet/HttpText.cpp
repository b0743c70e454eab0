/*
 * Implements the small HTTP text rules the layer shares: case-blind comparison through the
 * codepage helpers, token checks, line splitting, path percent-encoding and blank trimming. Each
 * function is pure. SplitLines and TrimSpacesAndTabs return views into their input, so their
 * results live only as long as the text passed in.
 */
#include "platform/internet/HttpText.h"

#include "platform/codepage/Ascii.h"

#include <algorithm>

namespace qelvo::platform::internet::detail {

namespace {

bool IsTokenChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    // The RFC 9110 tchar punctuation; anything else, including blanks, ':' and bytes above 0x7F,
    // is no token character.
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b) {
    return codepage::EqualIgnoringAsciiCase(a, b);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool IsToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return IsTokenChar(static_cast<unsigned char>(c));
    });
}

std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            // CR LF counts as one break: "a\r\n\nb" gives "a", "", "b".
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    // A trailing break leaves start at the size, so no empty last line is added; empty text gives
    // no lines at all.
    if (start < text.size()) {
        lines.push_back(text.substr(start));
    }
    return lines;
}

std::string EncodePath(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size() + 1);
    if (path.empty() || path.front() != '/') {
        out += '/';
    }
    for (char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        // A space (0x20) becomes "%20" and byte 0xE9 becomes "%E9"; '%' itself passes through
        // unchanged.
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        } else {
            out += ch;
        }
    }
    return out;
}

std::string_view TrimSpacesAndTabs(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

}  // namespace qelvo::platform::internet::detail
