// The host's GBK to the engine's encoding and back, without an engine: one input, one output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script/EngineText.h"

namespace qelvo::platform::script {
namespace {

struct ToEngineCase {
    std::string gbk;
    std::string engine;
};

TEST(EngineText, GbkToTheEngine) {
    const std::string zhong = "\xE4\xB8\xAD";  // U+4E2D in the engine's encoding
    const std::string bad = "\xEF\xBF\xBD";    // U+FFFD
    const ToEngineCase cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\xD6\xD0", zhong},
        {"a\xD6\xD0z", "a" + zhong + "z"},
        {"\xD6\xD0" + std::string(70, 'x') + "\xD6\xD0", zhong + std::string(70, 'x') + zhong},
        // A lead byte ends the text, or a byte that starts no GBK character.
        {"a\xD6", "a" + bad},
        {"a\xFFz", "a" + bad + "z"},
        // An ASCII byte after a lead byte is its second byte's business, not a new character.
        {"\xD6\xD0"
         "a\xD6\xD0",
         zhong + "a" + zhong},
    };
    for (const ToEngineCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.gbk));
        EXPECT_EQ(ToEngine(c.gbk), c.engine);
        std::string appended = "head";
        AppendToEngine(appended, c.gbk);
        EXPECT_EQ(appended, "head" + c.engine);
    }
}

TEST(EngineText, LookupsAreCopiedOnlyWhenNotAscii) {
    const std::vector<Lookup> ascii = {{"a", "b", "c", "d"}, {"", "", "", "x.y"}};
    std::vector<Lookup> converted;
    EXPECT_EQ(&ToEngine(ascii, converted), &ascii);
    EXPECT_TRUE(converted.empty());

    const std::vector<Lookup> mixed = {{"a", "b", "c", "d"}, {"t", "\xD6\xD0", "p", "r"}};
    const std::vector<Lookup>& out = ToEngine(mixed, converted);
    ASSERT_EQ(&out, &converted);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].read, "d");
    EXPECT_EQ(out[1].test, "t");
    EXPECT_EQ(out[1].then, "\xE4\xB8\xAD");
    EXPECT_EQ(out[1].prelude, "p");
    EXPECT_EQ(out[1].read, "r");
}

struct FromEngineCase {
    std::string engine;
    std::u16string units;
    std::string gbk;
};

TEST(EngineText, TheEngineToUnitsAndGbk) {
    const FromEngineCase cases[] = {
        {"", u"", ""},
        {"abc", u"abc", "abc"},
        {"\xE4\xB8\xAD", u"\x4E2D", "\xD6\xD0"},
        // A surrogate written on its own stays one unit; a 4-byte form becomes a pair. GBK has
        // neither: one "?" a character.
        {"\xED\xA0\xBD", u"\xD83D", "?"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00", "?"},
        {"a\xF0\x9F\x98\x80z", u"a\xD83D\xDE00z", "a?z"},
        // Malformed: one U+FFFD for each byte that starts nothing whole.
        {"\xC3", u"\xFFFD", "?"},
        {"\x80z", u"\xFFFDz", "?z"},
        {"\xE4\xB8", u"\xFFFD\xFFFD", "??"},
        {"\xE4(\xAD", u"\xFFFD(\xFFFD", "?(?"},
        {"\xF8\x80", u"\xFFFD\xFFFD", "??"},
        // Past U+10FFFF: no pair can name it.
        {"\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD", "????"},
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", "?"},
    };
    for (const FromEngineCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.engine));
        EXPECT_EQ(FromEngineUnits(c.engine), c.units);
        EXPECT_EQ(ToGbk(c.engine), c.gbk);
    }
}

}  // namespace
}  // namespace qelvo::platform::script
