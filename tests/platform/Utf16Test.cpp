#include "platform/codepage/Utf16.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/codepage/Codepage.h"

namespace qelvo::platform::codepage {
namespace {

struct Utf8Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
    bool valid = false;           // well-formed, so it must come back byte for byte
    bool decodeDropsBom = false;  // Codepage.h's Decode drops a leading byte-order mark
};

void PrintTo(const Utf8Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf8ToUtf16Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8ToUtf16Test, GivesExpectedUnits) {
    const auto& c = GetParam();
    EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
    if (c.valid) {
        EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
    }
}

// One rule for bad input in the whole folder: the pair and Decode agree on every row.
TEST_P(Utf8ToUtf16Test, AgreesWithDecode) {
    const auto& c = GetParam();
    EXPECT_EQ(Decode(c.utf8, "UTF-8"), c.decodeDropsBom ? c.utf16.substr(1) : c.utf16);
}

// One sequence at a time finds the characters the conversion keeps, and no others.
TEST_P(Utf8ToUtf16Test, SequencesAreTheCharactersTheConversionKeeps) {
    const auto& c = GetParam();
    std::u16string found;
    for (std::size_t at = 0; at < c.utf8.size();) {
        char32_t code = 0;
        const std::size_t n = Utf8SequenceAt(c.utf8, at, &code);
        if (n == 0) {
            ++at;
            continue;
        }
        std::string one;
        AppendUtf8(one, code);
        EXPECT_EQ(one, c.utf8.substr(at, n));
        found += Utf8ToUtf16(one);
        at += n;
    }
    std::u16string kept = Utf8ToUtf16(c.utf8);
    std::erase(kept, u'\xFFFD');
    std::erase(found, u'\xFFFD');
    EXPECT_EQ(found, kept);
    EXPECT_EQ(Utf8SequenceAt(c.utf8, c.utf8.size()), 0u);
}

const std::u16string kMark = u"\xFFFD";

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToUtf16Test,
    ::testing::Values(
        Utf8Case{"Empty", "", u"", true}, Utf8Case{"Ascii", "abc", u"abc", true},
        Utf8Case{"NulKept", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
        Utf8Case{"TwoBytes", "\xC3\xA9", u"\u00E9", true},
        Utf8Case{"ThreeBytes", "\xE4\xB8\xAD", u"\u4E2D", true},
        Utf8Case{"FourBytesArePair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", true},
        Utf8Case{"HighestCharacter", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", true},
        Utf8Case{"ReplacementCharacterItself", "\xEF\xBF\xBD", kMark, true},
        Utf8Case{"ByteOrderMarkKept", "\xEF\xBB\xBFok", u"\xFEFFok", true, true},
        // Each bad byte is one mark, and what follows is read again from the next byte.
        Utf8Case{"StrayContinuation",
                 "a\x80"
                 "b",
                 u"a" + kMark + u"b"},
        Utf8Case{"TwoStrays", "\x80\xBF", kMark + kMark},
        Utf8Case{"NeverUsedBytes",
                 "\xC1\xF5\xFF"
                 "x",
                 kMark + kMark + kMark + u"x"},
        Utf8Case{"OverlongNul", "\xC0\x80", kMark + kMark},
        Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", kMark + kMark + kMark},
        Utf8Case{"EncodedSurrogate", "\xED\xA0\x80", kMark + kMark + kMark},
        Utf8Case{"BeyondUnicode", "\xF4\x90\x80\x80", kMark + kMark + kMark + kMark},
        Utf8Case{"LeadBeforeAscii",
                 "\xC3"
                 "A",
                 kMark + u"A"},
        Utf8Case{"BrokenBeforeItsEnd",
                 "\xE4\xB8"
                 "A",
                 kMark + kMark + u"A"},
        // A sound start that the end of the input cuts short is one mark, however long.
        Utf8Case{"CutAfterLead", "ab\xE4", u"ab" + kMark},
        Utf8Case{"CutThreeByteForm", "ab\xE4\xB8", u"ab" + kMark},
        Utf8Case{"CutFourByteForm", "a\xF0\x9F\x98", u"a" + kMark}));

struct Utf16Case {
    const char* name;
    std::u16string utf16;
    std::string utf8;
};

void PrintTo(const Utf16Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf16ToUtf8Test : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16ToUtf8Test, GivesExpectedBytes) {
    EXPECT_EQ(Utf16ToUtf8(GetParam().utf16), GetParam().utf8);
}

const std::string kUtf8Mark = "\xEF\xBF\xBD";

// Each lone surrogate is one mark; the units after it keep their meaning.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf16ToUtf8Test,
    ::testing::Values(Utf16Case{"Empty", u"", ""},
                      Utf16Case{"NulKept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
                      Utf16Case{"BelowEighty", u"\u007F", "\x7F"},
                      Utf16Case{"TwoBytes", u"\u07FF", "\xDF\xBF"},
                      Utf16Case{"ThreeBytes", u"\u0800\uFFFF", "\xE0\xA0\x80\xEF\xBF\xBF"},
                      Utf16Case{"PairIsFourBytes", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
                      Utf16Case{"LoneHighAtEnd", u"A\xD800", "A" + kUtf8Mark},
                      Utf16Case{"LoneHighBeforeUnit",
                                u"\xD800"
                                u"A",
                                kUtf8Mark + "A"},
                      Utf16Case{"LoneLow",
                                u"\xDC00"
                                u"AB",
                                kUtf8Mark + "AB"},
                      Utf16Case{"PairAfterLoneHigh", u"\xD800\xD83D\xDE00",
                                kUtf8Mark + "\xF0\x9F\x98\x80"},
                      Utf16Case{"ReversedPair", u"\xDE00\xD83D", kUtf8Mark + kUtf8Mark}));

}  // namespace
}  // namespace qelvo::platform::codepage
