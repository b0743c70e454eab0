// The forms a cookie comes in, and the one cookie each gives for the service's host: one row an
// input, one rendered line the outcome ("cookie | form taken/offered | first expiry").
#include "app/cookie/CookieForms.h"

#include <gtest/gtest.h>

#include <string>

#include "app/cookie/CookieFile.h"
#include "text/Text.h"

namespace qelvo::app {
namespace {

constexpr std::int64_t kNow = 1800000000;           // 2027-01-15 08:00 UTC
constexpr std::string_view kLater = "1900000000";   // 2030-03-17 17:46 UTC
constexpr std::string_view kSooner = "1850000000";  // 2028-08-16 00:53 UTC
constexpr std::string_view kGone = "1700000000";    // 2023: expired

const char* FormName(CookieForm form) {
    switch (form) {
        case CookieForm::kBare:
            return "bare";
        case CookieForm::kHeaderLine:
            return "header";
        case CookieForm::kCurl:
            return "curl";
        case CookieForm::kCookiesTxt:
            return "cookies.txt";
        case CookieForm::kJson:
            return "json";
        case CookieForm::kFirefox:
            return "firefox";
    }
    return "?";
}

std::string Rendered(const FormCookie& got) {
    if (!got.problem.empty())
        return "! " + got.problem;
    std::string line = got.cookie + " | " + FormName(got.form) + " " + std::to_string(got.taken) +
                       "/" + std::to_string(got.offered) + " | ";
    if (!got.dated)
        return line + "-";
    return line + (got.expires ? UtcMinute(*got.expires) : "session");
}

// A cookies.txt line: domain, subdomains, path, https only, expiry, name, value.
std::string Txt(std::string_view domain, std::string_view sub, std::string_view path,
                std::string_view secure, std::string_view expiry, std::string_view name,
                std::string_view value) {
    std::string line;
    for (std::string_view field : {domain, sub, path, secure, expiry, name, value})
        line += std::string(field) + "\t";
    line.back() = '\n';
    return line;
}

std::string Repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(CookieForms, EachFormGivesTheCookieTheServiceHostReceives) {
    const std::string L(kLater), S(kSooner), G(kGone);
    const std::string heading =
        "# Netscape HTTP Cookie File\n# https://curl.se/docs/http-cookies.html\n\n";
    // A whole browser's export: only what api.qelvo.com receives on both endpoints is taken.
    const std::string browser =
        heading + Txt(".qelvo.com", "TRUE", "/", "TRUE", L, "session", "a") +  // domain cookie
        Txt("api.qelvo.com", "FALSE", "/", "FALSE", "0", "uid", "7") +         // host-only, session
        Txt("www.qelvo.com", "FALSE", "/", "FALSE", S, "www", "x") +           // another host
        Txt("qelvo.com", "FALSE", "/", "FALSE", S, "parent", "x") +            // host-only parent
        Txt(".pi.qelvo.com", "TRUE", "/", "FALSE", S, "suffix", "x") +         // not at a dot
        Txt(".example.com", "TRUE", "/", "FALSE", S, "other", "x") +           // another site
        "#HttpOnly_" + Txt(".qelvo.com", "TRUE", "/api", "TRUE", S, "token", "t=1") +
        Txt(".qelvo.com", "TRUE", "/", "FALSE", G, "old", "x") +                    // expired
        Txt(".qelvo.com", "TRUE", "/apix", "FALSE", S, "prefix", "x") +             // not a path
        Txt(".qelvo.com", "TRUE", "/api/user/active/", "FALSE", "0", "dir", "d") +  // both paths
        Txt(".qelvo.com", "TRUE", "/api/user/active/pv", "FALSE", S, "pv", "x") +   // one path
        Txt("API.Qelvo.COM", "FALSE", "", "FALSE", "0", "", "bare");  // no name, no path
    const std::string editor =
        "[{\"domain\": \".qelvo.com\", \"expirationDate\": " + L +
        ".5, \"hostOnly\": false, \"httpOnly\": true, \"name\": "
        "\"session\", \"path\": \"/\", \"sameSite\": \"lax\", \"secure\": "
        "true, \"session\": false, \"storeId\": \"0\", \"value\": "
        "\"a\\u00e9\\ud83c\\udf6a\"},\n"
        " {\"domain\": \"api.qelvo.com\", \"hostOnly\": true, \"name\": "
        "\"uid\", \"path\": \"/api\", \"session\": true, \"value\": \"7\"},\n"
        " {\"domain\": \"www.qelvo.com\", \"hostOnly\": true, \"name\": "
        "\"www\", \"path\": \"/\", \"value\": \"x\"},\n"
        " {\"domain\": \".qelvo.com\", \"name\": \"old\", \"value\": \"x\", "
        "\"expirationDate\": " +
        G +
        "},\n {\"name\": \"p\", \"value\": \"q\", \"domain\": \".qelvo.com\", "
        "\"expirationDate\": " +
        S +
        ", \"partitionKey\": {\"topLevelSite\": \"https://qelvo.com\", "
        "\"x\": [1, -2.5e3, null, false]}}]";
    // Puppeteer and Playwright write "expires", -1 for a session cookie, and no hostOnly.
    const std::string automation =
        "[{\"name\": \"s\", \"value\": \"1\", \"domain\": \"api.qelvo.com\", \"path\": \"/\", "
        "\"expires\": -1}, {\"name\": \"t\", \"value\": \"2\", \"domain\": \".qelvo.com\", "
        "\"path\": \"/\", \"expires\": " +
        S + "}, {\"name\": \"u\", \"value\": \"3\", \"domain\": \"qelvo.com\", \"expires\": " + L +
        "}]";
    const std::string deep = "[{\"name\": \"a\", \"value\": \"b\", \"x\": " + Repeated("[", 40) +
                             Repeated("]", 40) + "}]";
    // Hostile sizes: a million lines, and a megabyte of bytes that are no text at all.
    const std::string million =
        heading + Repeated(Txt(".example.com", "TRUE", "/", "FALSE", S, "n", "v"), 1'000'000);
    const std::string longest = "a=" + std::string(kMaxCookieBytes - 2, 'v');
    std::string binary(1 << 20, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 2654435761u) >> 13);

    struct Case {
        std::string text;
        std::string expected;  // "! …": the problem contains "…"
        std::string base = "https://api.qelvo.com";
    } cases[] = {
        // A bare cookie, as pasted since the first version.
        {"session=a; uid=7", "session=a; uid=7 | bare 2/2 | -"},
        {" session=a \r\n", "session=a | bare 1/1 | -"},
        {"", "! is empty"},
        {" \r\n\t\n", "! is empty"},
        {"session=a\n\n\n",
         "! is none of the forms a cookie comes in: one line of text (the name=value pairs"},
        {"a\nb", "! a Copy as cURL command, a cookies.txt file, or a cookie editor's JSON export"},
        {"s=a\x1B[2J", "! holds a line break or a control byte"},
        // The Cookie: line of the developer tools' request headers.
        {"Cookie: session=a; uid=7\r\n", "session=a; uid=7 | header 2/2 | -"},
        {"cookie:session=a", "session=a | header 1/1 | -"},
        {"Cookie:   ", "! is a \"Cookie:\" line without a cookie"},
        {"Cookie: ; ;", "! is a \"Cookie:\" line without a cookie"},
        {"; ;", "; ; | bare 0/0 | -"},  // sent as typed, as it always was
        // Copy as cURL (bash): the cookie in -b, in -H, both, quoted every way bash quotes.
        {"curl 'https://api.qelvo.com/api/user/active/taskList' \\\n  -H 'accept: "
         "application/json' \\\n  -b 'session=a; uid=7' \\\r\n  -H 'user-agent: x'",
         "session=a; uid=7 | curl 2/2 | -"},
        {"curl 'https://x' -H 'Cookie: s=a' -H $'cookie: b=it\\'s\\x21\\u00e9'",
         "s=a; b=it's!\xC3\xA9 | curl 2/2 | -"},
        {"curl \"https://x\" -H \"Cookie: s=\\\"q\\\" \\$HOME\"", "s=\"q\" $HOME | curl 1/1 | -"},
        {"CURL https://x -HCookie:s=a --cookie t=b -bu=c", "s=a; t=b; u=c | curl 3/3 | -"},
        {"curl 'https://x' -H 'Cookie: a=1", "! is a cURL command with a quote that is not closed"},
        {"curl $'https://x", "! quote that is not closed"},
        {"curl 'https://x' -H 'accept: */*'", "! is a cURL command without a cookie"},
        {"curl https://x -b cookies.txt", "! without a cookie"},
        {"curl https://x -H 'Cookie: ;' -b ' ; '", "! without a cookie"},
        {"curl https://x -H $'Cookie: a=1\\nHost: evil'", "! whose cookie holds a control byte"},
        // Copy as cURL (cmd): carets escape everything, the C run-time's quotes come through.
        {"curl ^\"https://api.qelvo.com/api/user/active/taskList^\" ^\r\n  -H ^\"accept: "
         "application/json^\" ^\r\n  -b ^\"session=a; v=^%^22x^%^22; q=^\\^\"y^\\^\"^\" ^\r\n  "
         "--compressed",
         "session=a; v=%22x%22; q=\"y\" | curl 3/3 | -"},
        {"curl \"https://x\" ^\n  -H \"Cookie: a=1; b=2\" ^\n  --compressed",
         "a=1; b=2 | curl 2/2 | -"},
        {"curl ^\"https://x^\" -b \"a=1", "! quote that is not closed"},
        // PowerShell: '' in single quotes, backticks in double quotes and at line ends.
        {"curl.exe 'https://x' `\n  -H 'Cookie: a=1; n=it''s' `\r\n  -H \"X: `\"y`\"\"",
         "a=1; n=it's | curl 2/2 | -"},
        {"curl.exe \"https://x\" `\n -b \"a=`\"1`\"; b=\"\"2\"\"\"",
         "a=\"1\"; b=\"2\" | curl 2/2 | -"},
        {"curl.exe 'https://x' `\n -b 'a=1", "! quote that is not closed"},
        // cookies.txt: host-only against domain cookies, paths, expiry, #HttpOnly_, the order.
        {browser,
         "session=a; uid=7; token=t=1; dir=d; bare | cookies.txt 5/12 | 2028-08-16 00:53 UTC"},
        {Txt("api.qelvo.com", "FALSE", "/", "TRUE", "0", "session", "a"),
         "session=a | cookies.txt 1/1 | session"},
        {heading + Txt(".qelvo.com", "TRUE", "/", "FALSE", G, "a", "1") +
             Txt("api.qelvo.com", "FALSE", "/", "FALSE", G, "b", "2"),
         "! is a cookies.txt file without a cookie that api.qelvo.com receives (2 cookies, 2 of "
         "them expired): export the cookies while logged in to its website"},
        {heading + Txt(".example.com", "TRUE", "/", "FALSE", L, "a", "1"),
         "! is a cookies.txt file without a cookie that api.qelvo.com receives (1 cookie): export"},
        {heading, "! is a cookies.txt file that holds no cookie"},
        {heading + Txt(".qelvo.com", "TRUE", "/", "FALSE", L, "a", "1") +
             "api.qelvo.com FALSE / FALSE 0 b 2\n",
         "! is a cookies.txt file whose line 5 is not a cookie (seven fields separated by tabs"},
        {heading + Txt(".qelvo.com", "MAYBE", "/", "FALSE", L, "a", "1"), "! whose line 4 is not"},
        {heading + Txt(".qelvo.com", "TRUE", "/", "FALSE", L, "a", "1\n2"), "! whose line 5"},
        // Served over plain http to an address: no secure cookie, no domain cookie.
        {Txt("127.0.0.1", "FALSE", "/", "FALSE", "0", "h", "1") +
             Txt(".0.0.1", "TRUE", "/", "FALSE", "0", "d", "2") +
             Txt("127.0.0.1", "FALSE", "/", "TRUE", "0", "s", "3"),
         "h=1 | cookies.txt 1/3 | session", "http://127.0.0.1:8080"},
        {Txt(".qelvo.com", "TRUE", "/", "TRUE", L, "s", "1"),
         "! is a cookies.txt file without a cookie that localhost receives",
         "http://localhost:8080"},
        // The cookie editors' JSON arrays.
        {editor, "session=a\xC3\xA9\xF0\x9F\x8D\xAA; uid=7; p=q | json 3/5 | 2028-08-16 00:53 UTC"},
        {automation, "s=1; t=2 | json 2/3 | 2028-08-16 00:53 UTC"},
        {"[{\"name\": \"s\", \"value\": \"1\", \"domain\": \"api.qelvo.com\"}]",
         "s=1 | json 1/1 | session"},
        {"[]", "! is a cookie editor's JSON export that holds no cookie"},
        {"[{\"name\": \"a\", \"value\": \"b\"", "! is not a cookie editor's JSON export (an array"},
        {"[{\"name\": \"a\", \"value\": \"b\"}] x", "! more after the array at byte 31"},
        {"[{\"name\": \"a\", \"value\": 1}]", "! expected a string at byte 25"},
        {"[{\"name\": \"a\"}]", "! a cookie object without \"name\" and \"value\" at byte 15"},
        {"[{\"name\": \"a\", \"value\": \"b\", \"domain\": \"api.qelvo.com\", \"x\": 01}]",
         "! expected a number"},
        {"[{\"name\": \"a\", \"value\": \"b\\q\"}]", "! an unknown escape"},
        {"[{\"name\": \"a\", \"value\": \"b\tc\"}]", "! a control character in a string"},
        {"[\"a=b\"]", "! expected a cookie object"},
        {"[{\"name\": \"a\", \"value\": \"b\\nc\", \"domain\": \"api.qelvo.com\"}]",
         "! has a control byte or a \";\" in the name or value of its cookie number 1"},
        {deep, "! values nested too deep"},
        // Stored, the cookie is read back as a bare one: it must not read as something else.
        {"[{\"name\": \"\", \"value\": \"curl x\", \"domain\": \"api.qelvo.com\"}]",
         "! gives a cookie no browser sends"},
        {"[{\"name\": \"[a\", \"value\": \"1\", \"domain\": \"api.qelvo.com\"}]",
         "! gives a cookie no browser sends"},
        {"curl x -b 'Cookie: a=1'", "! gives a cookie no browser sends"},
        {"{\"cookies\": []}", "! is a JSON object, not a cookie editor's export"},
        // Hostile: each ends with its message at once.
        {million,
         "! is a cookies.txt file without a cookie that api.qelvo.com receives (1000000 cookies)"},
        {binary, "! "},
        {"[" +
             Repeated("{\"name\": \"n\", \"value\": \"" + std::string(1000, 'v') +
                          "\", \"domain\": \"api.qelvo.com\"}, ",
                      70) +
             "]",
         "! holds more than 64 KiB of cookies for api.qelvo.com"},
        // A cookie and its line break fit the store's 64 KiB, in every form.
        {longest, longest + " | bare 1/1 | -"},
        {longest + "v", "! is larger than 64 KiB: not one session's cookie"},
        {"curl x -b " + longest + "v", "! gives a cookie larger than 64 KiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size() > 300 ? c.text.substr(0, 300) + "…" : c.text);
        const CookieTarget target = CookieTargetOf(
            c.base, {"/api/user/active/taskList", "/api/user/active/pv?productCode=v6"});
        const std::string got = Rendered(CookieFromForms(c.text, target, kNow));
        if (c.expected.starts_with("! "))
            EXPECT_TRUE(got.starts_with("! ") &&
                        got.find(c.expected.substr(2)) != std::string::npos)
                << got;
        else
            EXPECT_EQ(got, c.expected);
    }
}

}  // namespace
}  // namespace qelvo::app
