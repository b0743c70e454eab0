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

// Every way in says what it took, never a value; the box sends a plain cookie exactly as typed.
TEST(CookieFile, TheBoxAndTheFileTakeEveryFormAndSayWhatTheyTook) {
    const CookieTarget target = CookieTargetOf("https://api.qelvo.com", {"/api/user/active/pv"});
    constexpr std::int64_t kNow = 1800000000;  // 2027-01-15 08:00 UTC
    const std::string txt =
        "# Netscape HTTP Cookie File\n.qelvo.com\tTRUE\t/\tTRUE\t1850000000\tsession\ta\n"
        "api.qelvo.com\tFALSE\t/\tFALSE\t0\tn\t\xE4\xB8\xAD\nbbs.ostrel.com\tFALSE\t/\tFALSE\t0"
        "\tf\tb\n";
    struct Case {
        bool box;            // CookieFromBox (GBK in), else CookieFromBytes (UTF-8 in)
        std::string text;    // as given
        std::string cookie;  // GBK
        std::string said;    // or the problem, when `cookie` is empty
    } cases[] = {
        {false, txt, "session=a; n=" + GbkText(u8"中").str(),
         "took 2 of 3 cookies from the cookies.txt file (those api.qelvo.com receives), the "
         "first expiring 2028-08-16 00:53 UTC"},
        {false, "[{\"name\": \"s\", \"value\": \"1\", \"domain\": \"api.qelvo.com\"}]", "s=1",
         "took 1 of 1 cookie from the JSON export (those api.qelvo.com receives), all ending "
         "with the browser session"},
        {false, "curl 'https://api.qelvo.com/' -b 'a=1; b=2'", "a=1; b=2",
         "took 2 cookies from the cURL command"},
        {false, "Cookie: a=1", "a=1", "took 1 cookie from the Cookie: line"},
        {false, "a=1; b=2\n", "a=1; b=2", ""},
        {false, "curl 'https://x'", "", "is a cURL command without a cookie"},
        {true, " a=1; b=2 ", " a=1; b=2 ", ""},  // as typed, blanks and all
        {true, "a=1\nb", "a=1\nb", ""},          // as the window always sent it
        {true, "n=" + GbkText(u8"中").str(), "n=" + GbkText(u8"中").str(), ""},
        {true, "curl 'https://x' -H 'Cookie: n=" + GbkText(u8"中").str() + "'",
         "n=" + GbkText(u8"中").str(), "took 1 cookie from the cURL command"},
        {true, "Cookie: a=1", "a=1", "took 1 cookie from the Cookie: line"},
        {true, "curl 'https://x", "", "the cookie box is a cURL command with a quote that is not"},
        {true, "[1]", "", "the cookie box is not a cookie editor's JSON export"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const TakenCookie got = c.box ? CookieFromBox(Text(c.text), target, kNow)
                                      : CookieFromBytes(c.text, target, kNow);
        EXPECT_EQ(got.cookie.str(), c.cookie);
        if (c.cookie.empty()) {
            EXPECT_TRUE(got.problem.starts_with(c.said)) << got.problem;
        } else {
            EXPECT_EQ(got.problem, "");
            EXPECT_EQ(got.said, c.said);
        }
    }
}

}  // namespace
}  // namespace qelvo::app
