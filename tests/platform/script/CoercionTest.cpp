// How the engine's strings read as numbers and truth values: one string, one reading.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/script/Coercion.h"

namespace qelvo::platform::script {
namespace {

// The text to read, the number StringAsNumber should give (nullopt where it gives none), and the
// truth value StringAsBool should give.
struct Case {
    std::string text;
    std::optional<double> number;
    bool truth;
};

TEST(Coercion, StringsAsNumbersAndTruth) {
    // A decimal number is true unless it equals zero, and "1e999" overflows to 0, which reads as
    // false. Hex, Infinity, NaN, thousands separators, trailing text and a non-ASCII or NUL byte
    // give no number. Only the word "true", in any letter case, is true without a number, so
    // "truex" and "yes" are false.
    const Case cases[] = {
        {"12", 12, true},
        {" \t\r\n\v\f12 \n", 12, true},
        {"+.5", 0.5, true},
        {"5.", 5, true},
        {"-1.5e2", -150, true},
        {"1E3", 1000, true},
        {"1e+2", 100, true},
        {"2e-1", 0.2, true},
        {"0", 0, false},
        {"-0", 0, false},
        {"0.0", 0, false},
        {"007", 7, true},
        // Past a double's range.
        {"1e999", 0, false},
        // Not plain decimal numbers.
        {"", std::nullopt, false},
        {"  ", std::nullopt, false},
        {".", std::nullopt, false},
        {"+", std::nullopt, false},
        {"e5", std::nullopt, false},
        {"1e", std::nullopt, false},
        {"1e+", std::nullopt, false},
        {"--1", std::nullopt, false},
        {"0x10", std::nullopt, false},
        {"Infinity", std::nullopt, false},
        {"NaN", std::nullopt, false},
        {"1,000", std::nullopt, false},
        {"12abc", std::nullopt, false},
        {"1 2", std::nullopt, false},
        {"\xA0"
         "1",
         std::nullopt, false},
        {std::string("1\0", 2), std::nullopt, false},
        // Words, in any letter case, with blanks around them.
        {"true", std::nullopt, true},
        {"TRUE", std::nullopt, true},
        {" tRuE\t", std::nullopt, true},
        {"false", std::nullopt, false},
        {" FALSE ", std::nullopt, false},
        {"truex", std::nullopt, false},
        {"yes", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // PrintToString shows the \xA0 byte and the embedded NUL as escapes in the failure trace.
        SCOPED_TRACE(::testing::PrintToString(c.text));
        EXPECT_EQ(StringAsNumber(c.text), c.number);
        EXPECT_EQ(StringAsBool(c.text), c.truth);
    }
}

}  // namespace
}  // namespace qelvo::platform::script
