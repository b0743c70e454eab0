#include "web/TextOps.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/codepage/Ascii.h"
#include "text/GbkChar.h"
#include "text/GbkSearch.h"

namespace qelvo {

namespace {

using Byte = unsigned char;
constexpr std::size_t kNone = std::string_view::npos;

Byte ByteAt(std::string_view s, std::size_t i) {
    return static_cast<Byte>(s[i]);
}

// The first character boundary at or after byte offset `offset`, walking from the start.
std::size_t BoundaryAtOrAfter(std::string_view s, std::size_t offset) {
    std::size_t i = 0;
    while (i < offset && i < s.size())
        i = NextGbkChar(s, i);
    return i;
}

// Positions are ints; an occurrence past the last one an int can name counts as not found
// rather than wrapping to a negative position.
int Position(std::size_t offset) {
    if (offset >= static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return -1;
    return static_cast<int>(offset + 1);
}

// Single-byte characters only: the second byte of a double-byte character may be a letter.
Text ToCase(const Text& text, char (*fold)(char)) {
    std::string out = text.str();
    for (std::size_t i = 0; i < out.size(); i = NextGbkChar(out, i))
        out[i] = fold(out[i]);
    return Text(std::move(out));
}

// Reads a text one character at a time with full-width forms narrowed to ASCII.
class NarrowReader {
  public:
    static constexpr int kEnd = -1;
    static constexpr int kOther = 0x100;  // a double-byte character with no narrow form

    explicit NarrowReader(std::string_view s) : s_(s) {}

    [[nodiscard]] int Peek() const {
        if (i_ >= s_.size())
            return kEnd;
        const Byte b = ByteAt(s_, i_);
        if (!IsGbkLead(b) || i_ + 1 >= s_.size())
            return IsGbkLead(b) ? kOther : b;
        const Byte trail = ByteAt(s_, i_ + 1);
        if (b == 0xA3 && trail >= 0xA1 && trail <= 0xFE)
            return trail - 0x80;
        if (b == 0xA1 && trail == 0xA1)
            return ' ';
        return kOther;
    }
    void Skip() { i_ = NextGbkChar(s_, i_); }

  private:
    std::string_view s_;
    std::size_t i_ = 0;
};

bool IsCSpace(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

const Text& QuoteMarker() {
    static const Text marker = GbkText(u8"#引号");
    return marker;
}

}  // namespace

int FindText(const Text& text, const Text& sought, int start, bool ignoreCase) {
    if (sought.empty())
        return text.empty() ? -1 : 1;
    if (start > 1 && static_cast<std::size_t>(start) > text.size())
        return -1;
    const std::size_t from =
        start <= 1 ? 0 : BoundaryAtOrAfter(text.view(), static_cast<std::size_t>(start) - 1);
    const std::size_t at = FindGbk(text.view(), sought.view(), from, ignoreCase);
    return at == kNone ? -1 : Position(at);
}

int FindLastText(const Text& text, const Text& sought) {
    if (sought.empty())
        return text.empty() ? -1 : 1;
    const std::string_view t = text.view();
    std::size_t last = kNone;
    for (std::size_t at = FindGbk(t, sought.view(), 0, false); at != kNone;
         at = FindGbk(t, sought.view(), NextGbkChar(t, at), false))
        last = at;
    return last == kNone ? -1 : Position(last);
}

Text TextLeft(const Text& text, int n) {
    if (n <= 0)
        return {};
    return Text(text.view().substr(0, static_cast<std::size_t>(n)));
}

Text TextRight(const Text& text, int n) {
    if (n <= 0)
        return {};
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(n));
    return Text(text.view().substr(text.size() - count));
}

Text TextMid(const Text& text, int start, int n) {
    if (start < 1 || static_cast<std::size_t>(start) > text.size() || n <= 0)
        return {};
    return Text(
        text.view().substr(static_cast<std::size_t>(start) - 1, static_cast<std::size_t>(n)));
}

Text TrimBlanks(const Text& text) {
    const std::string_view s = text.view();
    std::size_t first = kNone;
    std::size_t end = 0;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t next = NextGbkChar(s, i);
        const bool blank = (next - i == 1 && ByteAt(s, i) == ' ') ||
                           (next - i == 2 && ByteAt(s, i) == 0xA1 && ByteAt(s, i + 1) == 0xA1);
        if (!blank) {
            if (first == kNone)
                first = i;
            end = next;
        }
        i = next;
    }
    return first == kNone ? Text() : Text(s.substr(first, end - first));
}

Text ReplaceText(const Text& text, const Text& sought, const Text& replacement, bool ignoreCase) {
    if (sought.empty())
        return text;
    const std::string_view t = text.view();
    const std::string_view s = sought.view();
    std::string out;
    out.reserve(t.size());
    std::size_t begin = 0;
    for (std::size_t at = FindGbk(t, s, 0, ignoreCase); at != kNone;
         at = FindGbk(t, s, BoundaryAfter(t, at, s.size()), ignoreCase)) {
        out.append(t.substr(begin, at - begin));
        out.append(replacement.view());
        begin = at + s.size();
    }
    out.append(t.substr(begin));
    return Text(std::move(out));
}

int TextToInt(const Text& text) {
    NarrowReader in(text.view());
    while (IsCSpace(in.Peek()))
        in.Skip();
    bool negative = false;
    if (in.Peek() == '+' || in.Peek() == '-') {
        negative = in.Peek() == '-';
        in.Skip();
    }
    // Accumulate the magnitude, stopping once it is past what 32 bits can hold.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT32_MIN) : INT32_MAX;
    std::int64_t value = 0;
    for (int c = in.Peek(); c >= '0' && c <= '9'; in.Skip(), c = in.Peek()) {
        value = std::min(limit, value * 10 + (c - '0'));
    }
    return static_cast<int>(negative ? -value : value);
}

Text TextBetween(const Text& text, const Text& startMarker, const Text& endMarker) {
    const Text startText = ReplaceText(startMarker, QuoteMarker(), "\"", false);
    const Text endText = ReplaceText(endMarker, QuoteMarker(), "\"", false);
    const int startPos = FindText(text, startText);
    if (startPos == -1)
        return {};
    const std::int64_t contentStart64 = std::int64_t{startPos} + std::int64_t(startText.size());
    if (contentStart64 > std::numeric_limits<int>::max())
        return {};
    const int contentStart = static_cast<int>(contentStart64);
    const int endPos = FindText(text, endText, contentStart);
    if (endPos == -1)
        return {};
    return TextMid(text, contentStart, endPos - contentStart);
}

Text TextBefore(const Text& text, const Text& separator) {
    const int pos = FindText(text, separator);
    return pos == -1 ? Text() : TextLeft(text, pos - 1);
}

Text TextToLower(const Text& text) {
    return ToCase(text, platform::codepage::ToAsciiLower);
}

Text TextToUpper(const Text& text) {
    return ToCase(text, platform::codepage::ToAsciiUpper);
}

}  // namespace qelvo
