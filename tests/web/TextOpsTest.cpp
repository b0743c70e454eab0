#include "web/TextOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "text/ConvertCharset.h"

// Byte notes for the GBK cases: 0x81..0xFE (and 0x80, 0xFF) lead a double-byte character
// whose second byte may look like ASCII: "\x81" "A" is one character, not 0x81 and 'A'.

namespace qelvo {
namespace {

TEST(TextOpsTest, FindTextSearchesWholeCharactersFromStart) {
    struct Case {
        const char* text;
        const char* sought;
        int start;
        bool ignoreCase;
        int want;
    };
    const Case cases[] = {
        {"abcabc", "c", 1, false, 3},
        {"abcabc", "c", 4, false, 6},
        {"abcabc", "c", 6, false, 6},
        {"abcabc", "c", 7, false, -1},
        {"abcabc", "c", 100, false, -1},
        {"abcabc", "c", 0, false, 3},
        {"abcabc", "c", INT_MIN, false, 3},
        {"abcabc", "x", 1, false, -1},
        {"aaa", "aa", 2, false, 2},
        {"ab", "abc", 1, false, -1},
        {"", "a", 1, false, -1},
        // An empty sought text: 1 for a non-empty text, -1 for an empty one.
        {"abc", "", 1, false, 1},
        {"abc", "", 5, false, 1},
        {"", "", 1, false, -1},
        // Second bytes equal to ASCII never start an occurrence.
        {"\x81"
         "A",
         "A", 1, false, -1},
        {"\x81"
         "AA",
         "A", 1, false, 3},
        {"\x81|a|", "|", 1, false, 4},
        {"\x81;=\x81=;", ";", 1, false, 6},
        {"\x81:a:", ":", 1, false, 4},
        {"\xFF"
         "AA",
         "A", 1, false, 3},
        {"\x80"
         "A",
         "A", 1, false, -1},
        // A start on a second byte moves on to the next character.
        {"\x81"
         "AA",
         "A", 2, false, 3},
        {"\x81"
         "AA",
         "\x81"
         "A",
         2, false, -1},
        // A lone lead byte at the end is a character; nothing is read past the end.
        {"ab\x81", "\x81", 1, false, 3},
        {"ab\x81",
         "\x81"
         "A",
         1, false, -1},
        {"\x81", "b", 1, false, -1},
        // Ignoring case folds ASCII letters of single-byte characters only.
        {"xAbC", "abc", 1, true, 2},
        {"xAbC", "abc", 1, false, -1},
        {"\x81"
         "a",
         "\x81"
         "A",
         1, true, -1},
        {"\x81"
         "A",
         "a", 1, true, -1},
        {"\xD6\xD0"
         "A",
         "\xD6\xD0"
         "a",
         1, true, 1},
        {"HTTP://X", "http://", 1, true, 1},
        {"Set-Cookie: a; set-cookie: b", "SET-COOKIE:", 2, true, 16},
        {"aBab", "AB", 3, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" / \"" << c.sought << "\" from "
                                        << c.start << (c.ignoreCase ? " ic" : ""));
        EXPECT_EQ(FindText(c.text, c.sought, c.start, c.ignoreCase), c.want);
    }
}

TEST(TextOpsTest, FindLastTextGivesTheLastWholeCharacterOccurrence) {
    struct Case {
        const char* text;
        const char* sought;
        int want;
    };
    const Case cases[] = {
        {"a:b:c", ":", 4}, {"abc", ":", -1},       {"", ":", -1},
        {"aaa", "aa", 2},  {"a:\x81:", ":", 2},    {"a\x81", "\x81", 2},
        {"abc", "", 1},    {"server:444", ":", 7}, {"aBc", "b", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" / \"" << c.sought << '"');
        EXPECT_EQ(FindLastText(c.text, c.sought), c.want);
    }
}

TEST(TextOpsTest, LeftRightMidCountBytesWithinBounds) {
    struct Case {
        Text got;
        const char* want;
    };
    const Text abc("abc");
    const Case cases[] = {
        {TextLeft(abc, 2), "ab"},
        {TextLeft(abc, 0), ""},
        {TextLeft(abc, -1), ""},
        {TextLeft(abc, 3), "abc"},
        {TextLeft(abc, INT_MAX), "abc"},
        {TextLeft(Text(), 2), ""},
        {TextRight(abc, 2), "bc"},
        {TextRight(abc, 0), ""},
        {TextRight(abc, -3), ""},
        {TextRight(abc, 9), "abc"},
        {TextRight(Text(), 1), ""},
        {TextMid(abc, 2, 1), "b"},
        {TextMid(abc, 2, 9), "bc"},
        {TextMid(abc, 2, INT_MAX), "bc"},
        {TextMid(abc, 3, 1), "c"},
        {TextMid(abc, 4, 1), ""},
        {TextMid(abc, 0, 2), ""},
        {TextMid(abc, 1, 0), ""},
        {TextMid(abc, 1, -1), ""},
        {TextMid(Text(), 1, 1), ""},
        // Byte counts: a double-byte character may be cut.
        {TextLeft("\xD6\xD0", 1), "\xD6"},
        {TextRight("\xD6\xD0", 1), "\xD0"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i);
        EXPECT_EQ(cases[i].got.str(), cases[i].want);
    }
}

TEST(TextOpsTest, TrimBlanksRemovesSpacesAndIdeographicSpacesOnly) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {" \tx ", "\tx"},
        {"", ""},
        {"   ", ""},
        {"\xA1\xA1"
         "x\xA1\xA1",
         "x"},
        {" \xA1\xA1 a b \xA1\xA1 ", "a b"},
        {"\r\nx\r\n", "\r\nx\r\n"},
        // 81 20 is one character whose second byte is 0x20: not a blank.
        {" \x81 ", "\x81 "},
        // 81 A1 then a lone A1: no ideographic space here.
        {"x\x81\xA1\xA1", "x\x81\xA1\xA1"},
        {"\x81\xA1\xA1\xA1", "\x81\xA1"},
        {"\xA1\xA1\xA1", "\xA1"},
        {"\xA1", "\xA1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(TrimBlanks(c.text).str(), c.want);
    }
}

TEST(TextOpsTest, ReplaceTextScansLeftToRightWithoutRescanning) {
    struct Case {
        const char* text;
        const char* sought;
        const char* replacement;
        bool ignoreCase;
        const char* want;
    };
    const Case cases[] = {
        {"aXbxc", "x", "-", true, "a-b-c"},
        {"aXbxc", "x", "-", false, "aXb-c"},
        {"aaa", "aa", "b", false, "ba"},
        {"abc", "b", "bb", false, "abbc"},
        {"abab", "ab", "", false, ""},
        {"abc", "", "z", false, "abc"},
        {"", "a", "b", false, ""},
        {"Set-Cookie: a=Set-cookie:b", "set-cookie:", "", true, " a=b"},
        {"\x81x\x81x", "x", "y", false, "\x81x\x81x"},
        {"\x81xx", "x", "y", false, "\x81xy"},
        {"\x81"
         "a",
         "\x81"
         "A",
         "z", true,
         "\x81"
         "a"},
        {"ab\x81", "\x81", "!", false, "ab!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << '"' << c.text << "\" \"" << c.sought << "\" -> \"" << c.replacement << '"');
        EXPECT_EQ(ReplaceText(c.text, c.sought, c.replacement, c.ignoreCase).str(), c.want);
    }
}

TEST(TextOpsTest, TextToIntReadsLeadingNumberNarrowsFullWidthAndSaturates) {
    struct Case {
        const char* text;
        int want;
    };
    const Case cases[] = {
        {"123", 123},
        {"  -42x", -42},
        {"+7", 7},
        {"\t\r\n\v\f 5", 5},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+-1", 0},
        {"- 1", 0},
        {"0x1A", 0},
        {"1e5", 1},
        {"0000000000000000000042", 42},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999", INT_MAX},
        {"-99999999999999999999999", INT_MIN},
        // Full-width digits, sign and ideographic space count as their narrow forms.
        {"\xA3\xB1\xA3\xB2", 12},
        {"\xA1\xA1\xA3\xAD\xA3\xB3", -3},
        {"\xA3\xAB"
         "8",
         8},
        {"12\xA3\xB3", 123},
        {"\xA3\xB2\xA3\xB1\xA3\xB4\xA3\xB7\xA3\xB4\xA3\xB8\xA3\xB3\xA3\xB6\xA3\xB4\xA3\xB8",
         INT_MAX},
        // Narrowing follows characters: 81 A3 is one character, B1 a lone lead byte.
        {"\x81\xA3\xB1", 0},
        {"1\xA3", 1},
        {"\xA3", 0},
        {"\xA3\xA0"
         "1",
         0},
        {"\xA1\xA1", 0},
        {"\xFF"
         "1",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(TextToInt(c.text), c.want);
    }
}

TEST(TextOpsTest, TextBetweenTakesContentBetweenMarkers) {
    struct Case {
        Text text;
        Text start;
        Text end;
        const char* want;
    };
    const Case cases[] = {
        {"User-Agent: A\r\n", "User-Agent:", "\r\n", " A"},
        {"abc", "x", "c", ""},
        {"abc", "a", "x", ""},
        {"abc", "a", "b", ""},
        {"ab[", "[", "]", ""},
        {"", "[", "]", ""},
        {"x]a[y]", "[", "]", "y"},
        {"a=1; b=2", "b=", ";", ""},
        {"a=1; b=2", "a=", ";", "1"},
        {"user-agent: A\r\n", "User-Agent:", "\r\n", ""},
        {"k=\"v\" k=\"w\"", GbkText(u8"k=#引号"), GbkText(u8"#引号"), "v"},
        {"say \"hi\"", GbkText(u8"#引号"), GbkText(u8"#引号"), "hi"},
        // Markers inside double-byte characters are not markers.
        {"\x81[a[b]", "[", "]", "b"},
        {"[\x81]x]", "[", "]", "\x81]x"},
        // An empty marker is found at position 1 (the empty-sought rule): an empty start marker
        // takes from the beginning; an empty end marker then lies before the content.
        {"abc", "", "c", "ab"},
        {"abc", "a", "", ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(testing::Message() << "case " << i << ": \"" << cases[i].text.str() << '"');
        EXPECT_EQ(TextBetween(cases[i].text, cases[i].start, cases[i].end).str(), cases[i].want);
    }
}

TEST(TextOpsTest, TextBeforeTakesWhatPrecedesTheSeparator) {
    struct Case {
        const char* text;
        const char* separator;
        const char* want;
    };
    const Case cases[] = {
        {"Set-Cookie: a=1", ": ", "Set-Cookie"},
        {"Set-Cookie:a=1", ": ", ""},
        {": x", ": ", ""},
        {"", ": ", ""},
        {"\x81: x: y", ": ", "\x81: x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(TextBefore(c.text, c.separator).str(), c.want);
    }
}

TEST(TextOpsTest, CaseMappingChangesAsciiLettersOfSingleByteCharactersOnly) {
    struct Case {
        const char* text;
        const char* lower;
        const char* upper;
    };
    const Case cases[] = {
        {"AbC-1", "abc-1", "ABC-1"},
        {"", "", ""},
        {"\x81"
         "Az",
         "\x81"
         "Az",
         "\x81"
         "AZ"},
        {"\x81"
         "aA",
         "\x81"
         "aa",
         "\x81"
         "aA"},
        {"\xD6\xD0"
         "X",
         "\xD6\xD0"
         "x",
         "\xD6\xD0"
         "X"},
        {"a\xFF", "a\xFF", "A\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(TextToLower(c.text).str(), c.lower);
        EXPECT_EQ(TextToUpper(c.text).str(), c.upper);
    }
}

std::string Repeat(std::string_view unit, std::size_t times) {
    std::string out;
    out.reserve(unit.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += unit;
    return out;
}

// Where two long byte strings first differ (npos when equal): a failure names a position
// instead of printing 64 KiB.
std::size_t FirstDifference(std::string_view a, std::string_view b) {
    if (a == b)
        return std::string_view::npos;
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                    a.begin());
}

// 64 KiB of bytes no well-behaved server sends, through every text operation and through the
// conversion an answer body takes: each result is exact, and what follows a bad run survives.
// "@" separates: it is also a valid GBK second byte, so it can hide inside a character.
TEST(TextOpsTest, HugeHostileInputsGiveExactResults) {
    constexpr std::size_t n = 64 * 1024;
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string text;
        int firstAt, lastAt;  // FindText / FindLastText of "@"
        std::size_t ats;      // "@" characters (not second bytes)
        std::size_t pieces;   // SplitText by "@"
        std::size_t trimmed;  // size after TrimBlanks
        int number;           // TextToInt
        const char* between;  // TextBetween "@" and "@"
        std::string utf8;     // ConvertCharset GBK -> UTF-8
        std::string gbk;      // ConvertCharset UTF-8 -> GBK
    };
    const int end = static_cast<int>(n);
    const Case cases[] = {
        {"RunOfFF", Repeat("\xFF", n) + "@end@", end + 1, end + 5, 2, 2, n + 5, 0, "end",
         Repeat(fffd, n) + "@end@", Repeat("?", n) + "@end@"},
        {"RunOf80", Repeat("\x80", n) + "@end@", end + 1, end + 5, 2, 2, n + 5, 0, "end",
         Repeat("\xE2\x82\xAC", n) + "@end@", Repeat("?", n) + "@end@"},
        // Every lead byte takes the "@" after it: only the last two are separators.
        {"LeadBytesHideSeparators", Repeat("\x81@", n / 2) + "@end@", end + 1, end + 5, 2, 2, n + 5,
         0, "end", Repeat("\xE4\xB8\x82", n / 2) + "@end@", Repeat("?@", n / 2) + "@end@"},
        {"LoneLeadByteAtEnd", " 42@" + Repeat("a", n) + "\xD6", 4, 4, 1, 2, n + 4, 42, "",
         " 42@" + Repeat("a", n) + fffd, " 42@" + Repeat("a", n) + "?"},
        // Ideographic blanks whose last lead byte has no partner: that byte is not a blank.
        {"BlanksEndingInLoneLeadByte", Repeat("\xA1", n + 1), -1, -1, 0, 1, 1, 0, "",
         Repeat("\xE3\x80\x80", n / 2) + fffd, Repeat("?", n + 1)},
        {"FullWidthDigitsSaturate", "-" + Repeat("\xA3\xB9", n / 2) + "@", end + 2, end + 2, 1, 1,
         n + 2, INT_MIN, "", "-" + Repeat("\xEF\xBC\x99", n / 2) + "@", "-" + Repeat("?", n) + "@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Text text(c.text);
        ASSERT_EQ(text.size(), c.text.size());
        EXPECT_EQ(FindText(text, "@"), c.firstAt);
        EXPECT_EQ(FindLastText(text, "@"), c.lastAt);

        const std::vector<Text> pieces = SplitText(text, "@");
        EXPECT_EQ(pieces.size(), c.pieces);
        const std::size_t kept =
            std::accumulate(pieces.begin(), pieces.end(), std::size_t{0},
                            [](std::size_t sum, const Text& piece) { return sum + piece.size(); });
        EXPECT_EQ(kept + c.ats, text.size()) << "split lost or invented bytes";

        // Only the real separators change; hidden second bytes stay as they are.
        const Text replaced = ReplaceText(text, "@", "/", false);
        EXPECT_EQ(replaced.size(), text.size());
        EXPECT_EQ(FindText(replaced, "@"), -1);
        EXPECT_EQ(FindText(replaced, "/"), c.firstAt);
        EXPECT_EQ(ReplaceText(text, "@", "", false).size(), text.size() - c.ats);

        EXPECT_EQ(TrimBlanks(text).size(), c.trimmed);
        EXPECT_EQ(TextToInt(text), c.number);
        EXPECT_EQ(TextBetween(text, "@", "@").str(), c.between);

        const Bytes utf8 = ConvertCharset(Bytes(c.text), "GBK", "UTF-8");
        EXPECT_EQ(utf8.size(), c.utf8.size());
        EXPECT_EQ(FirstDifference(utf8.view(), c.utf8), std::string_view::npos);
        const Bytes gbk = ConvertCharset(Bytes(c.text), "UTF-8", "GBK");
        EXPECT_EQ(gbk.size(), c.gbk.size());
        EXPECT_EQ(FirstDifference(gbk.view(), c.gbk), std::string_view::npos);
    }
}

}  // namespace
}  // namespace qelvo
