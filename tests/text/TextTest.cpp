/*
 * Checks the rules of Text and Bytes at compile time and at run time. The only implicit conversion
 * is from a C string. Text stops at the first NUL, while Bytes keep every byte. Concatenation and
 * equality work byte by byte, and GbkText turns UTF-8 literals into the expected bytes.
 */
#include "text/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

namespace qelvo {
namespace {

// Raw bytes and text never turn into each other unnoticed: only a C string literal converts.
static_assert(!std::is_convertible_v<std::string, Text>);
static_assert(!std::is_convertible_v<std::string_view, Text>);
static_assert(!std::is_convertible_v<Bytes, Text>);
static_assert(!std::is_convertible_v<Text, Bytes>);
static_assert(!std::is_convertible_v<std::string, Bytes>);
static_assert(std::is_convertible_v<const char*, Text>);

TEST(TextTest, ConstructionStopsAtFirstNul) {
    EXPECT_EQ(Text(std::string_view("ab\0cd", 5)).size(), 2u);
    EXPECT_EQ(Text(std::string("ab\0cd", 5)).view(), "ab");
    EXPECT_EQ(Text::FromBytes(Bytes(std::string_view("\0x", 2))), Text());
    // A null C string gives an empty Text rather than a crash, so it compares equal to Text("").
    EXPECT_EQ(Text(static_cast<const char*>(nullptr)), Text(""));
}

TEST(TextTest, BytesKeepEveryByte) {
    Bytes b(std::string_view("a\0b", 3));
    EXPECT_EQ(b.size(), 3u);
    EXPECT_EQ(Text("a\xD6\xD0").ToBytes().view(), "a\xD6\xD0");
}

TEST(TextTest, ConcatenationAndComparisonAreByteWise) {
    EXPECT_EQ(Text("ab") + Text("cd"), Text("abcd"));
    EXPECT_FALSE(Text("a") == Text("A"));
    EXPECT_EQ(Text() + Text(), Text(""));
}

TEST(TextTest, GbkTextConvertsUtf8Constants) {
    EXPECT_EQ(GbkText(u8"中").view(), "\xD6\xD0");
    EXPECT_EQ(GbkText(u8"检测").view(), "\xBC\xEC\xB2\xE2");
    // A character the conversion cannot represent comes out as one '?', and the characters around
    // it pass through unchanged.
    EXPECT_EQ(GbkText(u8"a😀b").view(), "a?b");
    EXPECT_TRUE(GbkText(u8"").empty());
}

}  // namespace
}  // namespace qelvo
