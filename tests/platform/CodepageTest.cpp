#include "platform/codepage/Codepage.h"

#include <gtest/gtest.h>

#include "platform/codepage/Ascii.h"
#include "platform/codepage/Charsets.h"

#include <ostream>

#include "tests/support/Wine.h"

namespace qelvo::platform::codepage {
namespace {

struct ConvertCase {
    const char* name;
    std::string input;
    const char* from;
    const char* to;
    std::optional<std::string> expected;
    const char* wineLacks = nullptr;  // why the case cannot hold under Wine, if it cannot
};

// Keeps the case name, not a dump of its bytes, in test listings.
void PrintTo(const ConvertCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kUtf8Replacement = "\xEF\xBF\xBD";

class ConvertTest : public ::testing::TestWithParam<ConvertCase> {};

TEST_P(ConvertTest, GivesExpectedBytes) {
    const auto& c = GetParam();
    if (c.wineLacks && RunningUnderWine())
        GTEST_SKIP() << c.wineLacks;
    EXPECT_EQ(Convert(c.input, c.from, c.to), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ConvertTest,
    ::testing::Values(
        ConvertCase{"Utf8ToGbk", "\xE4\xB8\xAD", "UTF-8", "GBK", "\xD6\xD0"},
        ConvertCase{"GbkToUtf8", "\xD6\xD0", "gbk", "utf-8", "\xE4\xB8\xAD"},
        ConvertCase{"Gb2312IsReadAsGbk", "\x81\x40", "GB2312", "UTF-8", "\xE4\xB8\x82"},
        ConvertCase{"AsciiUnchanged", "abc 123", "UTF-8", "GBK", "abc 123"},
        ConvertCase{"EmptyInput", "", "UTF-8", "GBK", ""},
        ConvertCase{"NamesIgnoreCase", "\xE4\xB8\xAD", "uTf-8", "GbK", "\xD6\xD0"},
        ConvertCase{"Gb18030", "\xE4\xB8\xAD", "UTF-8", "GB18030", "\xD6\xD0",
                    "Wine has no code page 54936 (GB18030)"},
        // GB18030 covers all of Unicode, in two- and four-byte forms; a form cut by the end of
        // the text, whatever its length, is one mark.
        ConvertCase{"Gb18030FourByteForm", "a\xF0\x9F\x98\x80\xC3\xA9", "UTF-8", "GB18030",
                    "a\x94\x39\xFC\x36\xA8\xA6", "Wine has no code page 54936 (GB18030)"},
        ConvertCase{"Gb18030ReadBack", "a\x94\x39\xFC\x36\xD6\xD0", "GB18030", "UTF-8",
                    "a\xF0\x9F\x98\x80\xE4\xB8\xAD", "Wine has no code page 54936 (GB18030)"},
        ConvertCase{"Gb18030CutAfterOneByte", "a\x94", "GB18030", "UTF-8", "a" + kUtf8Replacement,
                    "Wine has no code page 54936 (GB18030)"},
        ConvertCase{"Gb18030CutAfterTwoBytes", "a\x94\x39", "GB18030", "UTF-8",
                    "a" + kUtf8Replacement, "Wine has no code page 54936 (GB18030)"},
        ConvertCase{"Gb18030CutAfterThreeBytes", "a\x94\x39\xFC", "GB18030", "UTF-8",
                    "a" + kUtf8Replacement, "Wine has no code page 54936 (GB18030)"},
        ConvertCase{"Big5", "\xE4\xB8\xAD", "UTF-8", "BIG5", "\xA4\xA4"},
        ConvertCase{"UnicodeIsUtf16LeWithoutBom", "A\xE4\xB8\xAD", "UTF-8", "Unicode",
                    std::string("A\0\x2D\x4E", 4)},
        ConvertCase{"Utf16BomDropped",
                    std::string("\xFF\xFE"
                                "A\0",
                                4),
                    "UTF-16LE", "UTF-8", "A"},
        ConvertCase{"Utf8BomDropped", "\xEF\xBB\xBFok", "UTF-8", "GBK", "ok"},
        ConvertCase{"Latin1", "\xE9", "ISO-8859-1", "UTF-8", "\xC3\xA9"},
        ConvertCase{"UsAsciiHighByteIsReplaced", "a\xE9", "US-ASCII", "UTF-8", "a\xEF\xBF\xBD"},
        // Bad input never cuts the rest of the text short.
        ConvertCase{"InvalidUtf8ByteBecomesQuestionMark",
                    "a\xFF"
                    "b",
                    "UTF-8", "GBK", "a?b"},
        ConvertCase{"EachBadByteIsOneMark", "\x80\x80", "UTF-8", "GBK", "??"},
        ConvertCase{"TruncatedUtf8AtEnd", "ab\xE4\xB8", "UTF-8", "GBK", "ab?"},
        ConvertCase{"OddGbkLeadByteAtEnd", "a\xD6", "GBK", "UTF-8", "a\xEF\xBF\xBD"},
        // A bad lead byte costs only itself: the ASCII byte after it is read again.
        ConvertCase{"GbkLeadByteBeforeAscii", "\xD6 x", "GBK", "UTF-8", "\xEF\xBF\xBD x"},
        ConvertCase{"GbkEuroSign", "\x80", "GBK", "UTF-8", "\xE2\x82\xAC"},
        ConvertCase{"EuroSignToGbk", "\xE2\x82\xAC", "UTF-8", "GBK", "\x80"},
        ConvertCase{"GbkFFInvalid", "\xFFx", "GBK", "UTF-8", "\xEF\xBF\xBDx"},
        // Forms UTF-8 forbids never decode to a character (no NUL, no lone surrogate).
        ConvertCase{"OverlongUtf8", "\xC0\x80", "UTF-8", "UTF-16LE",
                    std::string("\xFD\xFF\xFD\xFF", 4)},
        ConvertCase{"EncodedSurrogateUtf8", "\xED\xA0\x80", "UTF-8", "GBK", "???"},
        ConvertCase{"BeyondUnicodeUtf8", "\xF4\x90\x80\x80", "UTF-8", "GBK", "????"},
        // A bad UTF-16 unit costs one whole unit: the units after it keep their alignment.
        ConvertCase{"Utf16LoneLowSurrogate", std::string("\x00\xDC\x41\x00\x42\x00", 6), "UTF-16LE",
                    "UTF-8", kUtf8Replacement + "AB"},
        ConvertCase{"Utf16LoneHighSurrogateBeforeUnit", std::string("\x00\xD8\x41\x00\x42\x00", 6),
                    "Unicode", "UTF-8", kUtf8Replacement + "AB"},
        ConvertCase{"Utf16BeLoneSurrogate", std::string("\xDC\x00\x00\x41", 4), "UTF-16BE", "UTF-8",
                    kUtf8Replacement + "A"},
        ConvertCase{"Utf16HighSurrogateAtEnd", std::string("\x41\x00\x00\xD8", 4), "UTF-16LE",
                    "UTF-8", "A" + kUtf8Replacement},
        ConvertCase{"Utf16OddTrailingByte", std::string("\x41\x00\x42", 3), "UTF-16LE", "UTF-8",
                    "A" + kUtf8Replacement},
        ConvertCase{"Utf16SurrogatePairAfterBadUnit", std::string("\x00\xDC\x3D\xD8\x00\xDE", 6),
                    "UTF-16LE", "UTF-8", kUtf8Replacement + "\xF0\x9F\x98\x80"},
        ConvertCase{"GbkLacksCharacter", "x\xF0\x9F\x98\x80y", "UTF-8", "GBK", "x?y"},
        ConvertCase{"NulBytesKept", std::string("a\0b", 3), "UTF-8", "GBK", std::string("a\0b", 3)},
        ConvertCase{"UnknownSource", "a", "klingon", "GBK", std::nullopt},
        ConvertCase{"UnknownTarget", "a", "UTF-8", " ", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CodepageTest, LoneSurrogateEncodesAsQuestionMark) {
    std::u16string text = u"a";
    text.push_back(char16_t(0xD800));
    text += u"b";
    EXPECT_EQ(Encode(text, "UTF-8"), "a?b");
}

// The GBK <-> UTF-16 pair takes a short cut for ASCII; every row must come out as the general
// conversion gives it, on both sides of the short cut.
TEST(CodepageTest, GbkUtf16PairMatchesTheGeneralConversion) {
    struct Case {
        const char* name;
        std::string gbk;
        std::u16string wide;
    };
    const Case cases[] = {
        {"empty", "", u""},
        {"ascii with controls", std::string("a\0\r\n\x7F", 5), std::u16string(u"a\0\r\n\x7F", 5)},
        {"double-byte", "\xD6\xD0x", u"\u4E2Dx"},
        {"euro sign", "\x80", u"\u20AC"},
        {"ascii then double-byte late", std::string(100, 'a') + "\xD6\xD0",
         std::u16string(100, u'a') + u"\u4E2D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GbkToUtf16(c.gbk), c.wide);
        EXPECT_EQ(Utf16ToGbk(c.wide), c.gbk);
        EXPECT_EQ(GbkToUtf16(c.gbk), Decode(c.gbk, "GBK"));
        EXPECT_EQ(Utf16ToGbk(c.wide), Encode(c.wide, "GBK"));
    }
    // One way only: bad bytes decode to U+FFFD, what GBK lacks encodes to "?".
    EXPECT_EQ(GbkToUtf16("a\xFF"), u"a\uFFFD");
    EXPECT_EQ(GbkToUtf16("a\xD6"), u"a\uFFFD");
    EXPECT_EQ(Utf16ToGbk(u"a\U0001F600\u00E9"), "a?\xA8\xA6");
    EXPECT_EQ(Utf16ToGbk(u"\x80"), "?");  // a C1 control, not the byte 0x80
}

TEST(CodepageTest, LargeInputRoundTrips) {
    std::string big;
    for (int i = 0; i < 100000; ++i)
        big += "\xD6\xD0x";
    auto utf8 = Convert(big, "GBK", "UTF-8");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(utf8->size(), 400000u);
    EXPECT_EQ(Convert(*utf8, "UTF-8", "GBK"), big);
}

// Long inputs reach the C library in pieces: characters and bad bytes cut by a piece's edge
// must come out as if the text were converted whole. The repeated unit is 9 bytes in UTF-8 and
// 10 in UTF-16, so the edges fall inside every kind of sequence somewhere along the text.
TEST(CodepageTest, LongTextConvertsAsIfWhole) {
    const std::string unitUtf8 = "\xE4\xB8\xAD\xF0\x9F\x98\x80\xFFx";  // 中, U+1F600, bad, x
    const std::string unitGbk = "\xD6\xD0??x";
    const std::string unitUtf16("\x2D\x4E\x3D\xD8\x00\xDE\xFD\xFFx\0", 10);
    const std::string unitBack = "\xE4\xB8\xAD\xF0\x9F\x98\x80" + kUtf8Replacement + "x";
    for (int shift = 0; shift < 3; ++shift) {
        std::string utf8(shift, 'a');
        std::string gbk(shift, 'a');
        std::string back(shift, 'a');
        std::string gbkBack(shift, 'a');
        std::string utf16;
        for (int i = 0; i < shift; ++i)
            utf16 += std::string("a\0", 2);
        for (int i = 0; i < 1000; ++i) {
            utf8 += unitUtf8;
            gbk += unitGbk;
            utf16 += unitUtf16;
            back += unitBack;
            gbkBack += "\xE4\xB8\xAD??x";
        }
        EXPECT_EQ(Convert(utf8, "UTF-8", "GBK"), gbk) << "shift " << shift;
        EXPECT_EQ(Convert(utf8, "UTF-8", "UTF-16LE"), utf16) << "shift " << shift;
        EXPECT_EQ(Convert(utf16, "UTF-16LE", "UTF-8"), back) << "shift " << shift;
        EXPECT_EQ(Convert(gbk, "GBK", "UTF-8"), gbkBack) << "shift " << shift;
    }
}

// The rule a back-end without a GB18030 lead-byte test of its own uses to tell a character cut
// by the end of the text (one mark) from bad bytes (one mark each).
TEST(CharsetsTest, Gb18030TailsThatBeginACharacter) {
    const std::pair<std::string, bool> cases[] = {
        {"\x81", true},
        {"\xFE", true},
        {"\x94\x39", true},
        {"\x94\x39\xFC", true},
        {"", false},
        {"\x80", false},
        {"\xFF", false},
        {"a", false},
        {"\x94\x40", false},
        {"\x94\x39\x30", false},
        {"\x94\x39\xFF", false},
        {"\x94\x39\xFC\x36", false},
    };
    for (const auto& [tail, begins] : cases)
        EXPECT_EQ(Gb18030CouldBegin(tail), begins) << ::testing::PrintToString(tail);
}

// The one ASCII case folding and ASCII test of the program.
TEST(AsciiTest, FoldsTheLettersAloneAndSpotsAnyHighUnit) {
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool upper = b >= 'A' && b <= 'Z';
        const bool lower = b >= 'a' && b <= 'z';
        EXPECT_EQ(ToAsciiLower(c), upper ? static_cast<char>(b + 32) : c) << b;
        EXPECT_EQ(ToAsciiUpper(c), lower ? static_cast<char>(b - 32) : c) << b;
    }
    EXPECT_TRUE(EqualIgnoringAsciiCase("Content-TYPE", "content-type"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("\xC4", "\xE4"));  // 0xC4 is no letter
    EXPECT_FALSE(EqualIgnoringAsciiCase("ab", "abc"));
    EXPECT_FALSE(EqualIgnoringAsciiCase("[", "{"));  // 0x5B and 0x7B differ by 32 too

    // A high byte in each place of texts up to 17 bytes long: in and after the 8-byte steps.
    for (std::size_t size = 0; size <= 17; ++size) {
        const std::string plain(size, 'a');
        EXPECT_TRUE(IsAscii(std::string_view(plain))) << size;
        EXPECT_EQ(AsciiPrefix(plain), size);
        EXPECT_TRUE(IsAscii(std::u16string(size, u'a'))) << size;
        for (std::size_t at = 0; at < size; ++at) {
            std::string high = plain;
            high[at] = '\x80';
            EXPECT_FALSE(IsAscii(std::string_view(high))) << size << " " << at;
            high.back() = '\xFF';  // what follows the first high byte changes nothing
            EXPECT_EQ(AsciiPrefix(high), at) << size;
            std::u16string wide(size, u'a');
            wide[at] = u'\u0100';
            EXPECT_FALSE(IsAscii(wide)) << size << " " << at;
        }
    }
}

}  // namespace
}  // namespace qelvo::platform::codepage
