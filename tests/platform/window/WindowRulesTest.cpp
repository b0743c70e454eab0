#include "platform/window/WindowRules.h"

#include <gtest/gtest.h>

namespace qelvo::platform::window {
namespace {

TEST(WindowRules, LifetimeOpenAndClosed) {
    struct Row {
        Lifetime life;
        bool open, closed;
    } rows[] = {{Lifetime::kNotCreated, false, false},
                {Lifetime::kOpen, true, false},
                {Lifetime::kDestroyed, false, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.life));
        EXPECT_EQ(IsOpen(row.life), row.open);
        EXPECT_EQ(IsClosed(row.life), row.closed);
    }
}

TEST(WindowRules, OnlyTheWaysOutActDuringARequest) {
    struct Row {
        InputEvent input;
        bool closeOnEscape;
        bool acts;
    } rows[] = {
        {{}, true, false},  // a key, a click, the wheel on any control
        {{.escapeKey = true}, true, true},
        {{.escapeKey = true}, false, false},
        {{.onExitButton = true}, false, true},
        {{.onFrame = true}, false, true},
        {{.escapeKey = true, .onExitButton = true}, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.input.escapeKey << row.input.onExitButton
                                        << row.input.onFrame << row.closeOnEscape);
        EXPECT_EQ(ActsDuringRequest(row.input, row.closeOnEscape), row.acts);
    }
}

TEST(WindowRules, EveryLineBreakBecomesTheBoxs) {
    struct Row {
        std::string_view text, asCrLf, asLf;
    } rows[] = {
        {"", "", ""},
        {"a", "a", "a"},
        {"a\r\nb", "a\r\nb", "a\nb"},
        {"a\rb\nc", "a\r\nb\r\nc", "a\nb\nc"},
        {"\n\r", "\r\n\r\n", "\n\n"},                    // LF then a lone CR: two breaks
        {"\r\r\n", "\r\n\r\n", "\n\n"},                  // a lone CR, then CR LF
        {"x\r", "x\r\n", "x\n"},                         // a CR at the very end
        {"\xD6\xD0\r\n", "\xD6\xD0\r\n", "\xD6\xD0\n"},  // GBK "中" untouched
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::string(row.text)));
        EXPECT_EQ(WithLineBreaks(row.text, "\r\n"), row.asCrLf);
        EXPECT_EQ(WithLineBreaks(row.text, "\n"), row.asLf);
    }
}

TEST(WindowRules, OnlyWebAddressesGoToTheBrowser) {
    struct Row {
        std::string_view address;
        bool accepted;
    } rows[] = {
        {"https://bbs.ostrel.com/", true},
        {"http://127.0.0.1:8080/a?b=c%20d", true},
        {"HTTPS://Example.invalid", true},
        {"https://example.invalid/\xD6\xD0", true},  // a non-ASCII path goes as it is
        {"", false},
        {"https://", false},
        {"https:///path", false},
        {"file:///C:/Windows/system32/calc.exe", false},
        {"C:\\Windows\\system32\\calc.exe", false},
        {"calc", false},
        {"javascript:alert(1)", false},
        {"ftp://example.invalid/", false},
        {"https://example.invalid/a b", false},
        {"https://example.invalid/\tx", false},
        {"https://example.invalid/\x7F", false},
        {"https://example.invalid/%zz", false},
        {"https://example.invalid/%2", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.address));
        EXPECT_EQ(IsBrowserAddress(row.address), row.accepted);
    }
}

TEST(WindowRules, LayoutScalesToTheScreensDpi) {
    struct Row {
        int pixels, dpi, scaled;
    } rows[] = {{359, 96, 359}, {359, 144, 539}, {351, 120, 439}, {8, 192, 16},
                {0, 144, 0},    {3, 120, 4},     {-3, 120, -4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.pixels << " at " << row.dpi);
        EXPECT_EQ(ScaleToDpi(row.pixels, row.dpi), row.scaled);
    }
}

}  // namespace
}  // namespace qelvo::platform::window
