// The GBK search and the one splitter of the program (web/ and the JSON document use it).
#include "text/GbkSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace qelvo {
namespace {

std::vector<std::string> Strings(const std::vector<Text>& texts) {
    std::vector<std::string> out;
    for (const Text& t : texts)
        out.push_back(t.str());
    return out;
}

TEST(GbkSearchTest, SplitTextPieces) {
    struct Case {
        const char* text;
        const char* separator;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {"a\r\n\r\nb", "\r\n", {"a", "", "b"}},
        {"a\r\n", "\r\n", {"a"}},
        {"a\r\n\r\n", "\r\n", {"a", ""}},
        {"", "\r\n", {}},
        {"\r\n", "\r\n", {""}},
        {"\r\nb", "\r\n", {"", "b"}},
        {"ab", "\r\n", {"ab"}},
        {"a\rb\nc", "\r\n", {"a\rb\nc"}},
        {"a=1; b=2; c=3", "; ", {"a=1", "b=2", "c=3"}},
        {"a=1;b=2; c=3", "; ", {"a=1;b=2", "c=3"}},
        {"a; ; b", "; ", {"a", "", "b"}},
        // Separators inside double-byte characters are not separators.
        {"\x81;x;y", ";", {"\x81;x", "y"}},
        {"a\x81\r\nb", "\r\n", {"a\x81\r\nb"}},
        // 0x80 leads too, as in every splitter: the JSON member names "a\x80" and "b" come out
        // as this one piece as well.
        {"a\x80\r\nb", "\r\n", {"a\x80\r\nb"}},
        {"\x81; a; b", "; ", {"\x81; a", "b"}},
        {"a;\x81", ";", {"a", "\x81"}},
        // A separator ending in a lead byte takes the next byte with it when it is found.
        {"xa\x81"
         "bc",
         "a\x81",
         {"x", "bc"}},
        // An empty separator cuts nothing.
        {"abc", "", {"abc"}},
        {"", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" at \"" << c.separator << '"');
        EXPECT_EQ(Strings(SplitText(c.text, c.separator)), c.want);
    }
}

TEST(GbkSearchTest, FindGbkStartsOnlyOnCharacterBoundaries) {
    constexpr auto npos = std::string_view::npos;
    struct Case {
        std::string_view text;
        std::string_view sought;
        std::size_t from;
        bool ignoreCase;
        std::size_t at;
    };
    const Case cases[] = {
        {"abcabc", "bc", 0, false, 1},
        {"abcabc", "bc", 2, false, 4},
        {"abcABC", "Bc", 0, true, 1},
        {"abcABC", "Bc", 0, false, npos},
        {"\x81"
         "a"
         "a",
         "a", 0, false, 2},  // the first "a" is a second byte
        {"\x81"
         "A"
         "a",
         "a", 0, true, 2},
        {"x\xC4\xE3", "\xE4\xE3", 0, true, npos},  // double-byte characters never fold
        {"ab", "abc", 0, false, npos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" for \"" << c.sought << '"');
        EXPECT_EQ(FindGbk(c.text, c.sought, c.from, c.ignoreCase), c.at);
    }
    EXPECT_EQ(BoundaryAfter("a\x81"
                            "bc",
                            0, 2),
              3u);
    EXPECT_EQ(BoundaryAfter("ab", 0, 2), 2u);
}

}  // namespace
}  // namespace qelvo
