// The cookie file's rules: what its bytes give, and the message for a file that cannot be used.
#include "app/cookie/CookieFile.h"

#include <gtest/gtest.h>

#include "text/Text.h"

namespace qelvo::app {
namespace {

TEST(CookieFile, OneLineOfUtf8TextBecomesTheCookie) {
    struct Case {
        std::string bytes;
        std::string cookie;   // GBK
        const char* problem;  // a part of it; nullptr: none
    } cases[] = {
        {"session=a", "session=a", nullptr},
        {"session=a\n", "session=a", nullptr},
        {"session=a\r\n", "session=a", nullptr},
        {"\xEF\xBB\xBFsession=a\n", "session=a", nullptr},  // a byte-order mark
        {"n=\xE4\xB8\xAD", "n=" + GbkText(u8"中").str(), nullptr},
        // Blanks around the cookie came with the copy; inside it they stay.
        {" session=a;\tb=c \t\n", "session=a;\tb=c", nullptr},
        {"\xEF\xBB\xBF\tsession=a", "session=a", nullptr},
        // An editor's empty last line; more than one is no longer one line.
        {"session=a\n\n", "session=a", nullptr},
        {"session=a\r\n\r\n", "session=a", nullptr},
        {"session=a\n\n\n", "", "one line"},
        {"session=a\n \n", "", "one line"},
        {"", "", "is empty"},
        {"\n", "", "is empty"},
        {"\r\n", "", "is empty"},
        {"\n\n", "", "is empty"},
        {"   \t  \n", "", "is empty"},
        {"\xEF\xBB\xBF \r\n", "", "is empty"},
        {"a\nb", "", "one line"},
        {"a\rb", "", "one line"},
        {std::string("se\0ssion", 8), "", "one line"},
        {"\x1B[2Ja", "", "one line"},
        // Each encoding that is not UTF-8 is named, with the fix.
        {"\xFF\xFEs\0=\0a\0\r\0\n\0", "",
         "is UTF-16 text (Notepad's \"Unicode\"), not UTF-8: save"},
        {"\xFE\xFF\0s\0=\0a", "", "is UTF-16"},
        {std::string("s\0=\0a\0", 6), "", "is UTF-16"},
        {std::string("\0s\0=\0a", 6), "", "is UTF-16"},
        {"n=\xD6\xD0\xCE\xC4", "",
         "is GBK text (Chinese Windows' ANSI code page), not UTF-8: save it again as UTF-8"},
        {"n=\xFF\xFE", "", "is not UTF-8 text: save it again as UTF-8"},
        {"n=caf\xE9", "", "is not UTF-8 text: save"},  // Latin-1: no GBK either
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const TakenCookie got = CookieFromBytes(c.bytes);
        if (c.problem) {
            EXPECT_NE(got.problem.find(c.problem), std::string::npos) << got.problem;
            EXPECT_TRUE(got.cookie.empty());
        } else {
            EXPECT_EQ(got.problem, "");
            EXPECT_EQ(got.cookie.str(), c.cookie);
        }
    }
}

}  // namespace
}  // namespace qelvo::app
