// The header-line rules without a connection: caller text in, the lines on the wire out.
#include "platform/internet/HeaderLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelvo::platform::internet::detail {
namespace {

// The lines joined with "|", so that one row is one input and one expected line.
std::string Joined(const std::vector<std::string>& lines) {
    // The separator goes in only when out already holds text, so {"A: 1", "B: 2"} gives "A: 1|B:
    // 2" and an empty vector gives the empty string, which is how a row expecting no lines at all
    // is written.
    std::string out;
    for (const std::string& line : lines) {
        // Because the choice rests on out being empty, a leading empty line adds nothing: {"",
        // "x"} joins to "x", the same as {"x"}.
        out += (out.empty() ? "" : "|") + line;
    }
    return out;
}

// Each row states one rule of WireHeaderLines. The agent's line leads unless the caller's text
// already names a User-Agent, and lines keep the caller's order. CR, LF and CR LF each end a line.
// A line is dropped whole when its name is not a token, when it holds a control byte other than
// tab, or when it names Content-Length or Transfer-Encoding in any letter case.
TEST(WireHeaderLines, OnlyWellFormedLinesAndOneAgentLine) {
    struct Case {
        const char* name;
        std::string headers;
        std::string agent;
        std::string wire;
    } cases[] = {
        {"nothing: the agent's line", "", "T/1", "User-Agent: T/1"},
        {"caller's order, agent first", "A: 1\r\nB: 2", "T/1", "User-Agent: T/1|A: 1|B: 2"},
        {"lone CR and LF end lines", "A: 1\rB: 2\nC: 3\r\n", "T", "User-Agent: T|A: 1|B: 2|C: 3"},
        {"empty lines", "\r\n\r\nA: 1\r\n\r\n", "T", "User-Agent: T|A: 1"},
        {"no name", "no colon\r\nBad Name: x\r\n: x\r\nA(: 1", "T", "User-Agent: T"},
        {"control bytes", std::string("X-Ctl: a\x01z\r\nX-Del: a\x7f\r\nX-Nul: a") + '\0' + "z",
         "T", "User-Agent: T"},
        {"tab and high bytes kept", "X-Tab: a\tb\r\nX-G: \xD6\xD0", "T",
         "User-Agent: T|X-Tab: a\tb|X-G: \xD6\xD0"},
        {"framing is the layer's",
         "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n"
         "content-LENGTH: 1\r\nContent-Type: a",
         "T", "User-Agent: T|Content-Type: a"},
        {"first User-Agent only, none added", "X: 1\r\nuser-agent: mine\r\nUser-Agent: two", "T",
         "X: 1|user-agent: mine"},
        {"empty User-Agent counts", "User-Agent:", "T", "User-Agent:"},
        {"empty and blank values", "X-Empty:\r\nX-Blank:  \t", "T",
         "User-Agent: T|X-Empty:|X-Blank:"},
        {"values byte for byte", "X-V:  spaced  \r\nX-W:x", "T",
         "User-Agent: T|X-V:  spaced  |X-W:x"},
        {"Host and Cookie pass", "Host: h\r\nCookie: a=1", "T",
         "User-Agent: T|Host: h|Cookie: a=1"},
        {"agent up to its first control byte", "", "A/1\r\nInjected: 1", "User-Agent: A/1"},
        {"agent trimmed", "", " \tT/2 ", "User-Agent: T/2"},
        {"agent of nothing", "", "  \x01x", "User-Agent:"},
        {"agent with tab inside", "", "a\tb", "User-Agent: a\tb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing joined strings shows a missing, extra or changed line in one diff; in the
        // "agent trimmed" row, " \tT/2 " loses its outer blanks and gives "User-Agent: T/2".
        EXPECT_EQ(Joined(WireHeaderLines(c.headers, c.agent)), c.wire);
    }
}

// WithoutCredentials drops lines named exactly Cookie, Authorization or Host in any case, so
// "Cookies" and "X-Cookie" stay. LibraryLinesToSuppress lists Accept, Expect, Content-Type and
// Proxy-Connection in that fixed order, minus any the caller's lines already carry, again matched
// by whole name, so "Accepted" leaves Accept on the list.
TEST(WireHeaderLines, CredentialsAndLibraryLines) {
    struct Case {
        std::vector<std::string> lines;
        std::string withoutCredentials;
        std::string suppressed;
    } cases[] = {
        {{}, "", "Accept|Expect|Content-Type|Proxy-Connection"},
        {{"Cookie: a=1", "cookie:", "Authorization: x", "HOST: h", "X: 1"},
         "X: 1",
         "Accept|Expect|Content-Type|Proxy-Connection"},
        {{"Cookies: 1", "Hostname: 2", "X-Cookie: 3"},
         "Cookies: 1|Hostname: 2|X-Cookie: 3",
         "Accept|Expect|Content-Type|Proxy-Connection"},
        {{"accept: */*", "Content-Type: t", "Expect:"},
         "accept: */*|Content-Type: t|Expect:",
         "Proxy-Connection"},
        {{"Accepted: 1", "Proxy-Connection: keep"},
         "Accepted: 1|Proxy-Connection: keep",
         "Accept|Expect|Content-Type"},
    };
    for (const Case& c : cases) {
        // The trace is the input lines joined, so a failing row names itself by its own text.
        SCOPED_TRACE(Joined(c.lines));
        EXPECT_EQ(Joined(WithoutCredentials(c.lines)), c.withoutCredentials);
        EXPECT_EQ(Joined(LibraryLinesToSuppress(c.lines)), c.suppressed);
    }
}

}  // namespace
}  // namespace qelvo::platform::internet::detail
