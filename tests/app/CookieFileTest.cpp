// The cookie file's rules: what its bytes give, and the message for a file that cannot be used.
#include "app/CookieFile.h"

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
        {"\xEF\xBB\xBFsession=a\n", "session=a", nullptr},    // a byte-order mark
        {" session=a;\tb=c ", " session=a;\tb=c ", nullptr},  // blanks stay, as in the window
        {"n=\xE4\xB8\xAD", "n=" + GbkText(u8"中").str(), nullptr},
        {"", "", "is empty"},
        {"\n", "", "is empty"},
        {"\r\n", "", "is empty"},
        {"session=a\n\n", "", "one line"},
        {"a\nb", "", "one line"},
        {"a\rb", "", "one line"},
        {std::string("se\0ssion", 8), "", "one line"},
        {"\x1B[2Ja", "", "one line"},
        {"n=\xFF\xFE", "", "not UTF-8"},
        {"n=\xD6\xD0", "", "not UTF-8"},  // GBK, not UTF-8
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        const FileCookie got = CookieFromFile(c.bytes);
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
