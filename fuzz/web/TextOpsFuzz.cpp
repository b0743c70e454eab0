// Text operations on arbitrary bytes: every search against a naive character walk, splits that
// join back, trims that remove blanks only, extractions that stand where they were found.
//
// Input: one flag byte, one signed byte for positions and counts, then NUL-separated fields:
// text, sought / separator, replacement.

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/Characters.h"
#include "fuzz/support/FuzzInput.h"
#include "web/TextOps.h"

namespace qelvo::fuzz {
namespace {

constexpr std::size_t kNotFound = std::string_view::npos;

unsigned char Fold(unsigned char b) {
    return b >= 'A' && b <= 'Z' ? static_cast<unsigned char>(b + 32) : b;
}

// `sought` (non-empty) at byte `at` of `text`, comparing character by character of `sought`:
// ASCII letters folded when asked, both bytes of a double-byte character exactly.
bool MatchesAt(std::string_view text, std::size_t at, std::string_view sought, bool ignoreCase) {
    if (sought.size() > text.size() - at)
        return false;
    const std::vector<bool> starts = CharacterStarts(sought);
    for (std::size_t i = 0; i < sought.size(); ++i) {
        const auto s = static_cast<unsigned char>(sought[i]);
        const auto t = static_cast<unsigned char>(text[at + i]);
        const bool single = starts[i] && s < 0x80;
        if (ignoreCase && single ? Fold(s) != Fold(t) : s != t)
            return false;
    }
    return true;
}

// The first character start >= from where `sought` occurs.
std::size_t NaiveFind(std::string_view text, std::string_view sought, std::size_t from,
                      bool ignoreCase) {
    const std::vector<bool> starts = CharacterStarts(text);
    for (std::size_t i = from; i < text.size(); ++i) {
        if (starts[i] && MatchesAt(text, i, sought, ignoreCase))
            return i;
    }
    return kNotFound;
}

// Start offsets of the occurrences a left-to-right scan replaces or splits at: after each
// one the scan resumes at the first character start at or after its end.
std::vector<std::size_t> NaiveOccurrences(std::string_view text, std::string_view sought,
                                          bool ignoreCase) {
    const std::vector<bool> starts = CharacterStarts(text);
    std::vector<std::size_t> found;
    for (std::size_t at = NaiveFind(text, sought, 0, ignoreCase); at != kNotFound;) {
        found.push_back(at);
        std::size_t next = at + sought.size();
        while (next < text.size() && !starts[next])
            ++next;
        at = NaiveFind(text, sought, next, ignoreCase);
    }
    return found;
}

int Position(std::size_t offset) {
    return offset == kNotFound ? -1 : static_cast<int>(offset + 1);
}

void CheckFind(const Text& text, const Text& sought, int start, bool ignoreCase) {
    const std::string_view t = text.view();
    const int got = FindText(text, sought, start, ignoreCase);
    int want;
    if (sought.empty()) {
        want = t.empty() ? -1 : 1;
    } else if (start > 1 && static_cast<std::size_t>(start) > t.size()) {
        want = -1;
    } else {
        std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start) - 1;
        const std::vector<bool> starts = CharacterStarts(t);
        while (!starts[from])
            ++from;
        want = Position(NaiveFind(t, sought.view(), from, ignoreCase));
    }
    FUZZ_CHECK(got == want, {"text", t}, {"sought", sought.view()}, {"got", std::to_string(got)},
               {"want", std::to_string(want)});
    if (got > 0)
        FUZZ_CHECK(CharacterStarts(t)[static_cast<std::size_t>(got) - 1], {"text", t},
                   {"position", std::to_string(got)});

    const int last = FindLastText(text, sought);
    int wantLast = sought.empty() ? (t.empty() ? -1 : 1) : -1;
    // The last occurrence of all, overlapping ones included.
    for (std::size_t i = 0; !sought.empty() && i < t.size(); ++i) {
        if (CharacterStarts(t)[i] && MatchesAt(t, i, sought.view(), false))
            wantLast = static_cast<int>(i + 1);
    }
    FUZZ_CHECK(last == wantLast, {"text", t}, {"sought", sought.view()},
               {"got", std::to_string(last)}, {"want", std::to_string(wantLast)});
}

void CheckSplit(const Text& text, const Text& separator) {
    const std::vector<Text> pieces = SplitText(text, separator);
    if (text.empty()) {
        FUZZ_CHECK(pieces.empty(), {"separator", separator.view()});
        return;
    }
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            joined += separator.str();
        joined += pieces[i].str();
    }
    // A separator at the very end leaves no empty last piece, so only it may be missing.
    const bool whole = joined == text.str();
    const bool lastDropped = !separator.empty() && joined + separator.str() == text.str();
    FUZZ_CHECK(whole || lastDropped, {"text", text.view()}, {"separator", separator.view()},
               {"joined", joined});
    if (separator.empty())
        return;
    const std::vector<std::size_t> at = NaiveOccurrences(text.view(), separator.view(), false);
    const bool endsWithSeparator = !at.empty() && at.back() + separator.size() == text.size();
    const std::size_t want = at.size() + (endsWithSeparator ? 0 : 1);
    FUZZ_CHECK(pieces.size() == want, {"text", text.view()}, {"separator", separator.view()},
               {"pieces", std::to_string(pieces.size())}, {"want", std::to_string(want)});
}

void CheckTrim(const Text& text) {
    const std::string_view t = text.view();
    const Text trimmed = TrimBlanks(text);
    const std::size_t at = t.find(trimmed.view());
    FUZZ_CHECK(trimmed.empty() || at != kNotFound, {"text", t}, {"trimmed", trimmed.view()});
    // Walk the text by characters: everything before the kept part and after it must be blanks,
    // and the kept part must start and end with a character that is not one.
    const std::vector<bool> starts = CharacterStarts(t);
    std::size_t first = kNotFound, end = 0;
    for (std::size_t i = 0; i < t.size();) {
        std::size_t next = i + 1;
        while (!starts[next])
            ++next;
        if (!IsBlankAt(t, i, next - i)) {
            if (first == kNotFound)
                first = i;
            end = next;
        }
        i = next;
    }
    const std::string_view want =
        first == kNotFound ? std::string_view() : t.substr(first, end - first);
    FUZZ_CHECK(trimmed.view() == want, {"text", t}, {"trimmed", trimmed.view()}, {"want", want});
}

void CheckReplace(const Text& text, const Text& sought, const Text& replacement, bool ignoreCase) {
    const Text same = ReplaceText(text, sought, sought, false);
    FUZZ_CHECK(same == text, {"text", text.view()}, {"sought", sought.view()},
               {"got", same.view()});
    const Text replaced = ReplaceText(text, sought, replacement, ignoreCase);
    if (sought.empty()) {
        FUZZ_CHECK(replaced == text, {"text", text.view()}, {"got", replaced.view()});
        return;
    }
    const std::vector<std::size_t> at = NaiveOccurrences(text.view(), sought.view(), ignoreCase);
    std::string want;
    std::size_t begin = 0;
    for (std::size_t a : at) {
        want.append(text.view().substr(begin, a - begin));
        want += replacement.str();
        begin = a + sought.size();
    }
    want.append(text.view().substr(begin));
    FUZZ_CHECK(replaced.str() == want, {"text", text.view()}, {"sought", sought.view()},
               {"replacement", replacement.view()}, {"got", replaced.view()}, {"want", want});
}

// Narrow forms first (A3 A1..A3 FE -> 0x21..0x7E, A1 A1 -> space), then the C rules.
int NaiveToInt(std::string_view t) {
    const std::vector<bool> starts = CharacterStarts(t);
    std::string narrow;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (!starts[i])
            continue;
        const auto b = static_cast<unsigned char>(t[i]);
        const auto trail = starts[i + 1] ? 0 : static_cast<unsigned char>(t[i + 1]);
        if (b < 0x80)
            narrow += static_cast<char>(b);
        else if (b == 0xA3 && trail >= 0xA1 && trail <= 0xFE)
            narrow += static_cast<char>(trail - 0x80);
        else if (b == 0xA1 && trail == 0xA1)
            narrow += ' ';
        else
            narrow += '\x80';  // a character with no narrow form stops the number
    }
    std::size_t i = 0;
    while (i < narrow.size() && (narrow[i] == ' ' || (narrow[i] >= '\t' && narrow[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < narrow.size() && (narrow[i] == '+' || narrow[i] == '-'))
        negative = narrow[i++] == '-';
    long long value = 0;
    for (; i < narrow.size() && narrow[i] >= '0' && narrow[i] <= '9'; ++i) {
        value = value * 10 + (narrow[i] - '0');
        if (value > 1LL << 32)
            value = 1LL << 32;
    }
    value = negative ? -value : value;
    return static_cast<int>(value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : value);
}

void CheckExtractions(const Text& text, const Text& a, const Text& b, int n) {
    const std::string_view t = text.view();
    const std::size_t size = t.size();
    const std::size_t count = n <= 0 ? 0 : std::min<std::size_t>(size, static_cast<std::size_t>(n));
    FUZZ_CHECK(TextLeft(text, n).view() == t.substr(0, count), {"text", t});
    FUZZ_CHECK(TextRight(text, n).view() == t.substr(size - count), {"text", t});
    const Text mid = TextMid(text, n, static_cast<int>(b.size()));
    if (n < 1 || static_cast<std::size_t>(n) > size || b.empty())
        FUZZ_CHECK(mid.empty(), {"text", t}, {"mid", mid.view()});
    else
        FUZZ_CHECK(mid.view() == t.substr(static_cast<std::size_t>(n) - 1, b.size()), {"text", t});

    const Text before = TextBefore(text, a);
    const int sep = FindText(text, a);
    if (sep == -1)
        FUZZ_CHECK(before.empty(), {"text", t}, {"separator", a.view()});
    else
        FUZZ_CHECK(before.view() == t.substr(0, static_cast<std::size_t>(sep) - 1), {"text", t});

    // What TextBetween gives stands right after the first start marker and right before an end
    // marker; "#引号" in a marker stands for '"'.
    const Text quote = GbkText(u8"#引号");
    const Text start = ReplaceText(a, quote, "\"", false);
    const Text end = ReplaceText(b, quote, "\"", false);
    const Text between = TextBetween(text, a, b);
    if (!between.empty()) {
        const auto from = static_cast<std::size_t>(FindText(text, start)) - 1 + start.size();
        FUZZ_CHECK(t.substr(from, between.size()) == between.view() &&
                       t.substr(from + between.size(), end.size()) == end.view(),
                   {"text", t}, {"start", a.view()}, {"end", b.view()}, {"got", between.view()});
    }

    FUZZ_CHECK(TextToInt(text) == NaiveToInt(t), {"text", t},
               {"got", std::to_string(TextToInt(text))}, {"want", std::to_string(NaiveToInt(t))});

    // Case changes touch ASCII letters of single-byte characters only.
    const std::vector<bool> starts = CharacterStarts(t);
    const Text lower = TextToLower(text), upper = TextToUpper(text);
    FUZZ_CHECK(lower.size() == size && upper.size() == size, {"text", t});
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(t[i]);
        const bool letter = starts[i] && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
        const auto lo = static_cast<unsigned char>(lower.view()[i]);
        const auto up = static_cast<unsigned char>(upper.view()[i]);
        FUZZ_CHECK(letter ? lo == (c | 0x20) && up == (c & ~0x20) : lo == c && up == c,
                   {"text", t});
    }
}

}  // namespace
}  // namespace qelvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qelvo;
    fuzz::FuzzInput in(data, size);
    const std::uint8_t flags = in.Byte();
    int number = static_cast<std::int8_t>(in.Byte());
    if (flags & 0x80)
        number = number < 0 ? INT_MIN - number : INT_MAX - number;
    const Text text(in.Field());
    const Text sought(in.Field());
    const Text replacement(in.Field());
    const bool ignoreCase = flags & 1;

    fuzz::CheckFind(text, sought, number, ignoreCase);
    fuzz::CheckSplit(text, sought);
    fuzz::CheckTrim(text);
    fuzz::CheckReplace(text, sought, replacement, ignoreCase);
    fuzz::CheckExtractions(text, sought, replacement, number);
    return 0;
}
