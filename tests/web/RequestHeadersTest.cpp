/*
 * Table-driven tests of how request header text is built: names are normalized, a user agent is
 * picked from the text, missing default lines and a control-safe Referer are appended for a method
 * code, and a cookie line is added last. Each case runs under SCOPED_TRACE with its input, so a
 * failing row names itself, and the final test chains the steps in the order a POST uses them.
 */
#include "web/RequestHeaders.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qelvo {
namespace {

// Held as a std::string so rows can list the fallback agent beside literal expectations in the
// same std::string field.
const std::string kDefaultAgent(kDefaultUserAgent);

// A lowercase letter is raised at the start of a name and after each "-", up to the first colon
// only; lines without a colon and blank lines vanish, and the survivors are rejoined with CRLF and
// no trailing one.
TEST(RequestHeadersTest, NormalizeHeaderNamesRaisesNameStartsAndDropsLinesWithoutColon) {
    struct Case {
        const char* headers;
        const char* want;
    };
    const Case cases[] = {
        {"accept-language: zh-cn", "Accept-Language: zh-cn"},
        {"content-type: application/x-www-form-urlencoded",
         "Content-Type: application/x-www-form-urlencoded"},
        {"CONTENT-TYPE: x", "CONTENT-TYPE: x"},
        {"x-a-b-: v", "X-A-B-: v"},
        {"user-agent: a\r\nreferer: http://h/a-b", "User-Agent: a\r\nReferer: http://h/a-b"},
        {"a: 1\r\nno colon\r\n\r\nb: 2\r\n", "A: 1\r\nB: 2"},
        {"", ""},
        {"none\r\nat all", ""},
        {"host: a:b:c", "Host: a:b:c"},
        {"x: user-agent: y", "X: user-agent: y"},
        // A blank before the name keeps its first letter as it is.
        {" accept: x", " accept: x"},
        // Second bytes: 81 2D is not a "-", 81 3A is not a ":".
        {"\x81-a: v", "\x81-a: v"},
        {"a-\x81"
         "b-c: v",
         "A-\x81"
         "b-C: v"},
        {"\x81:a: v", "\x81:a: v"},
        {"\x81:", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.headers << '"');
        EXPECT_EQ(NormalizeHeaderNames(c.headers).str(), c.want);
    }
}

// With no usable exact "User-Agent:" value, the value after the first colon of the whole text is
// taken, trimmed; in the "User-Agent: " row that value starts after "Accept:" and runs across the
// line break.
TEST(RequestHeadersTest, ChooseUserAgentPrefersExactLineThenFallsBack) {
    struct Case {
        const char* headers;
        std::string want;
    };
    const Case cases[] = {
        {"", kDefaultAgent},
        {"Accept: */*", kDefaultAgent},
        {"User-Agent: A\r\nAccept: */*", "A"},
        {"Accept: */*\r\nUser-Agent:  \xA1\xA1Mozilla/5.0 (X) \r\nX: 1", "Mozilla/5.0 (X)"},
        {"User-Agent: A", "A"},
        // Presence test ignores case, extraction does not: falls back to the first colon.
        {"user-agent: A", "A"},
        {"Accept: */*\r\nUser-Agent: ", "*/*\r\nUser-Agent:"},
        {"X-User-Agent: B", "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.headers << '"');
        EXPECT_EQ(ChooseUserAgent(c.headers).str(), c.want);
    }
}

// Only blanks (spaces and ideographic spaces) are trimmed, so CR and LF inside the value stay; in
// "\x81: x: y" the bytes 81 3A form one character, so the first real colon is the one before " y".
TEST(RequestHeadersTest, ValueAfterColonTrimsBlanksOnly) {
    struct Case {
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {"a: b", "b"}, {"a:b:c", "b:c"},       {"no colon", ""},    {"", ""},
        {"a:", ""},    {"a: \r\nb ", "\r\nb"}, {"\x81: x: y", "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << '"');
        EXPECT_EQ(ValueAfterColon(c.text).str(), c.want);
    }
}

// Method 1 alone adds the form Content-Type. The presence checks ignore case and match a
// substring, so "X-Accept:" counts as an Accept line. Appended lines come in the order Accept,
// Referer, Accept-Language, Content-Type, each led by CRLF unless the text is still empty.
TEST(RequestHeadersTest, CompleteRequestHeadersAppendsMissingDefaults) {
    const std::string url = "https://h/p?q=1";
    const std::string defaults = "\r\nReferer: " + url + "\r\nAccept-Language: zh-cn";
    const std::string form = "\r\nContent-Type: application/x-www-form-urlencoded";
    struct Case {
        std::string headers;
        int method;
        std::string want;
    };
    const Case cases[] = {
        {"", 0, "Accept: */*" + defaults},
        {"", 1, "Accept: */*" + defaults + form},
        {"", 3, "Accept: */*" + defaults},
        {"User-Agent: A", 1, "User-Agent: A\r\nAccept: */*" + defaults + form},
        {"accept: text/html", 0, "accept: text/html" + defaults},
        {"X-Accept: 1", 0, "X-Accept: 1" + defaults},
        {"Accept: a\r\nREFERER: r\r\naccept-language: en\r\ncontent-type: t", 1,
         "Accept: a\r\nREFERER: r\r\naccept-language: en\r\ncontent-type: t"},
        // "Accept-Language:" does not hold "Accept:".
        {"Accept-Language: en", 0, "Accept-Language: en\r\nAccept: */*\r\nReferer: " + url},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.headers << "\" method " << c.method);
        Text headers(c.headers);
        // The headers are changed in place; the return value is not used.
        CompleteRequestHeaders(headers, Text(url), c.method);
        EXPECT_EQ(headers.str(), c.want);
    }
}

// A URL's control bytes would end the Referer line early and put the rest of the URL on the
// wire as a header line of its own; they go out percent-encoded, as in the request line.
TEST(RequestHeadersTest, CompleteRequestHeadersKeepsRefererOnOneLine) {
    // Tab, CR, LF, 0x01 to 0x1F and 0x7F become uppercase %XX, while spaces, GBK bytes and an
    // existing "%41" pass through. The "\x81\n" row shows an LF after a lead byte is still encoded
    // rather than taken as its second byte.
    struct Case {
        std::string url;
        std::string referer;
    };
    const Case cases[] = {
        {"http://h/x\r\nEvil: 1", "http://h/x%0D%0AEvil: 1"},
        {"http://h/a\tb\x01\x1F\x7F", "http://h/a%09b%01%1F%7F"},
        {"http://h/\xD6\xD0 x?q=%41", "http://h/\xD6\xD0 x?q=%41"},
        {"http://h/\x81\n", "http://h/\x81%0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.url << '"');
        Text headers("Accept: */*");
        CompleteRequestHeaders(headers, Text(c.url), 0);
        EXPECT_EQ(headers.str(),
                  "Accept: */*\r\nReferer: " + c.referer + "\r\nAccept-Language: zh-cn");
    }
}

// An absent or empty cookie text leaves the headers as they are. A leading exact "Cookie: " is not
// written twice, but "cookie: " stays inside the value. Even empty headers get the CRLF before the
// line, and an existing Cookie line does not stop a second one.
TEST(RequestHeadersTest, AddCookieHeaderAppendsCookieLine) {
    struct Case {
        const char* headers;
        std::optional<Text> cookies;
        const char* want;
    };
    const Case cases[] = {
        {"A: 1", std::nullopt, "A: 1"},
        {"A: 1", Text(), "A: 1"},
        {"A: 1", Text("a=1"), "A: 1\r\nCookie: a=1"},
        {"A: 1", Text("Cookie: a=1"), "A: 1\r\nCookie: a=1"},
        {"A: 1", Text("cookie: a=1"), "A: 1\r\nCookie: cookie: a=1"},
        {"", Text("a=1"), "\r\nCookie: a=1"},
        {"Cookie: x=1", Text("a=1; b=2"), "Cookie: x=1\r\nCookie: a=1; b=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << '"' << c.headers << "\" + " << (c.cookies ? c.cookies->str() : "(absent)"));
        Text headers(c.headers);
        AddCookieHeader(headers, c.cookies);
        EXPECT_EQ(headers.str(), c.want);
    }
}

// Normalizing first raises "user-agent:" to the exact "User-Agent:" that ChooseUserAgent reads;
// adding the cookie last puts its line after Content-Type.
TEST(RequestHeadersTest, StepsComposeTheHeaderTextOfAPost) {
    const Text url("https://api.example/api?x=1");
    Text headers = NormalizeHeaderNames("user-agent: A");
    EXPECT_EQ(ChooseUserAgent(headers).str(), "A");
    CompleteRequestHeaders(headers, url, 1);
    AddCookieHeader(headers, Text("a=1"));
    EXPECT_EQ(headers.str(),
              "User-Agent: A\r\nAccept: */*\r\nReferer: https://api.example/api?x=1\r\n"
              "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
              "Cookie: a=1");
}

}  // namespace
}  // namespace qelvo
