// The small text rules of HTTP the layer's units share.
#include "platform/internet/HttpText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelvo::platform::internet::detail {
namespace {

// EncodePath puts "/" before a path that lacks one and gives "/" for an empty one. It escapes
// space, tab, CR, LF, NUL, DEL and the high bytes in these rows as %XX with upper-case hex, and
// passes ?, &, %, ~ and dot segments as they stand.
TEST(HttpText, PathGoesOnTheRequestLineEncoded) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", "/"},
        {"a/b?x=1&y", "/a/b?x=1&y"},
        {"/a b\t", "/a%20b%09"},
        {"/\r\n", "/%0D%0A"},
        {std::string("/\0\x7F", 3), "/%00%7F"},
        {"/\xC4\xE3?q=\xFF", "/%C4%E3?q=%FF"},
        {"/%41/../~", "/%41/../~"},  // as given: no decoding, no dot-segment clean-up
    };
    for (const auto& [path, wire] : rows) {
        EXPECT_EQ(EncodePath(path), wire) << path;
    }
}

TEST(HttpText, LinesTokensAndBlanks) {
    // SplitLines takes CR LF, a lone CR and a lone LF each as one break, and yields no empty item
    // after a final break; an empty line between two breaks stays as "".
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd\r\n"), (std::vector<std::string_view>{"a", "b", "c", "d"}));
    EXPECT_EQ(SplitLines("a\n\nb"), (std::vector<std::string_view>{"a", "", "b"}));
    EXPECT_TRUE(IsToken("X-A_b.c!#$%&'*+^`|~1"));
    for (const char* notToken : {"", "a b", "a:b", "a\tb", "\xC4\xE3"}) {
        EXPECT_FALSE(IsToken(notToken)) << notToken;
    }
    EXPECT_EQ(TrimSpacesAndTabs(" \t a b\t "), "a b");
    EXPECT_TRUE(EqualNoCase("Content-LENGTH", "content-length"));
    // Only ASCII letters are folded: two high bytes that differ in the same bit as a letter's two
    // cases still compare unequal.
    EXPECT_FALSE(EqualNoCase("\xC4", "\xE4"));
    EXPECT_TRUE(StartsWithNoCase("location: /x", "Location:"));
}

}  // namespace
}  // namespace qelvo::platform::internet::detail
