// Terminal columns of UTF-8 text: what keeps --status's table aligned in Chinese.
#include <gtest/gtest.h>

#include <string>

#include "text/DisplayWidth.h"

namespace qelvo {
namespace {

TEST(DisplayWidth, WideCharactersTakeTwoColumnsMarksNone) {
    const struct {
        std::string text;
        std::size_t columns;
    } cases[] = {
        {"", 0},
        {"done", 4},
        {"完成", 4},
        {"1 服务拒绝了 cookie", 19},
        {"\xEF\xBC\x88\xEF\xBC\x89", 4},  // fullwidth parentheses （）
        {"\xE3\x80\x81", 2},              // ideographic comma 、
        {"e\xCC\x81", 1},                 // e + combining acute
        {"\xE2\x86\x92", 1},              // → is narrow
        {"\xF0\xA0\x80\x80", 2},          // U+20000, a supplementary ideograph
        {"\xF0\x9F\x98\x80", 2},          // an emoji
        {"\xEA\xB0\x80", 2},              // Hangul 가
        {"\xFF", 1},                      // not UTF-8: one replacement character
        {"\xE5\xAE", 2},                  // a character cut short: each byte one
        {"\xC0\xAF", 2},                  // overlong
        {"\xED\xA0\x80", 3},              // a surrogate
        {"a\xE5\xAE\x8C"
         "b",
         4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayWidth(c.text), c.columns) << c.text;
}

TEST(DisplayWidth, PaddingFillsColumnsNotBytes) {
    EXPECT_EQ(PaddedTo("完成", 6), "完成  ");
    EXPECT_EQ(PaddedTo("done", 6), "done  ");
    EXPECT_EQ(PaddedTo("服务失败", 6), "服务失败");  // wider already: unchanged
    EXPECT_EQ(DisplayWidth(PaddedTo("拒绝 x", 10)), 10u);
}

}  // namespace
}  // namespace qelvo
