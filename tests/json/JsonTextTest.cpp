// JSON text read and written without the engine: the grammar's edges, where a fault is told,
// the strings' escapes both ways and the nesting bound.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "json/JsonText.h"

namespace qelvo {
namespace {

TEST(JsonTextReader, TakesExactlyTheGrammarAndTellsWhereItStopped) {
    struct Case {
        std::string text;
        JsonFault fault;  // kNone: one whole value
        std::size_t at;   // where the fault is
    } cases[] = {
        {" {\"a\": [1, -0.5e+3, true, null, \"x\"], \"b\": {}} ", JsonFault::kNone, 0},
        {"[]", JsonFault::kNone, 0},
        {"-0", JsonFault::kNone, 0},
        {"01", JsonFault::kExpectedNumber, 0},
        {"[1.]", JsonFault::kExpectedDigit, 3},
        {"[1e]", JsonFault::kExpectedDigit, 3},
        {"-", JsonFault::kExpectedNumber, 0},
        {"[tru]", JsonFault::kExpectedValue, 1},
        {"[1 2]", JsonFault::kExpectedCommaOrBracket, 3},
        {"{\"a\" 1}", JsonFault::kExpectedColon, 5},
        {"{\"a\": 1,}", JsonFault::kExpectedString, 8},
        {"{\"a\": 1", JsonFault::kExpectedCommaOrBrace, 7},
        {"\"abc", JsonFault::kOpenString, 4},
        {"\"a\tb\"", JsonFault::kControlInString, 2},
        {"\"a\\qb\"", JsonFault::kUnknownEscape, 2},
        {"\"\\u12G4\"", JsonFault::kBadUnicodeEscape, 5},
        {"\"\\u12", JsonFault::kOpenString, 5},
        {std::string("[\0]", 3), JsonFault::kExpectedValue, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonTextReader json(c.text);
        const bool whole = json.Skip(8) && json.AtEnd();
        EXPECT_EQ(whole, c.fault == JsonFault::kNone);
        EXPECT_EQ(json.fault(), c.fault);
        if (c.fault != JsonFault::kNone) {
            EXPECT_EQ(json.faultOffset(), c.at);
        }
    }
    // More after a value is the caller's to judge: the reader stops there, with no fault.
    JsonTextReader trailing("[1] x");
    EXPECT_TRUE(trailing.Skip(8));
    EXPECT_FALSE(trailing.AtEnd());
    EXPECT_EQ(trailing.fault(), JsonFault::kNone);
}

TEST(JsonTextReader, NestingPastTheBoundIsAFaultNotARecursion) {
    const auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    const std::string eightDeep = nested(8);
    JsonTextReader eight(eightDeep);
    EXPECT_TRUE(eight.Skip(8));
    const std::string nineDeep = nested(9);
    JsonTextReader nine(nineDeep);
    EXPECT_FALSE(nine.Skip(8));
    EXPECT_EQ(nine.fault(), JsonFault::kTooDeep);
    EXPECT_EQ(nine.faultOffset(), 8u);
    // A million openings end at the bound, long before the stack would.
    const std::string openings(1'000'000, '[');
    JsonTextReader million(openings);
    EXPECT_FALSE(million.Skip(64));
    EXPECT_EQ(million.fault(), JsonFault::kTooDeep);
}

TEST(JsonTextReader, StringsAreDecodedToUtf8) {
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {R"("a\"\\\/\b\f\n\r\t")", "a\"\\/\b\f\n\r\t"},
        {R"("\u00e9\u4E2D")", "é中"},
        {R"("\ud83c\udf6a")", "🍪"},          // a surrogate pair is one character
        {R"("\ud83cx")", "\xEF\xBF\xBDx"},     // a lone high half
        {R"("\udf6a")", "\xEF\xBF\xBD"},       // a lone low half
        {R"("\ud83c\u0041")", "\xEF\xBF\xBD" "A"},  // a high half before no low one
        {"\"\xE4\xB8\xAD\xFF\"", "\xE4\xB8\xAD\xFF"},  // bytes pass as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonTextReader json(c.text);
        std::string out;
        ASSERT_TRUE(json.String(&out));
        EXPECT_TRUE(json.AtEnd());
        EXPECT_EQ(out, c.want);
    }
}

TEST(JsonTextReader, NumbersKeepTheirLiteralAndGiveTheirValue) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"0", 0},       {"-12", -12},   {"1.25", 1.25},       {"2E+2", 200},
        {"25e-1", 2.5}, {"130101", 130101}, {"1780000000.5", 1780000000.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonTextReader json(c.text);
        std::string_view literal;
        ASSERT_TRUE(json.Number(&literal));
        EXPECT_EQ(literal, c.text);
        EXPECT_DOUBLE_EQ(JsonNumberValue(literal), c.value);
    }
    EXPECT_TRUE(std::isinf(JsonNumberValue("1e99999999999")));
    EXPECT_EQ(JsonNumberValue("1e-99999999999"), 0);
}

TEST(JsonString, QuotesEscapesAndReadsBack) {
    struct Case {
        std::string text;
        std::string want;
    } cases[] = {
        {"a\"\\\n\x01\x7F", "\"a\\\"\\\\\\n\\u0001\\u007f\""},
        {"中文 🍪", "\"中文 🍪\""},
        // No UTF-8: a stray byte, an encoded surrogate, a cut sequence; each byte one U+FFFD.
        {"a\xFF", "\"a\xEF\xBF\xBD\""},
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xE4\xB8", "\"\xEF\xBF\xBD\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string quoted = JsonString(c.text);
        EXPECT_EQ(quoted, c.want);
        JsonTextReader json(quoted);
        std::string back;
        ASSERT_TRUE(json.String(&back));
        EXPECT_TRUE(json.AtEnd());
        if (c.want.find("\xEF\xBF\xBD") == std::string::npos) {
            EXPECT_EQ(back, c.text);
        }
    }
}

}  // namespace
}  // namespace qelvo
