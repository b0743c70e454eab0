// Wire tests of the internet layer against the recording server on 127.0.0.1.

// Calls name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "platform/internet/Internet.h"

#include "platform/internet/CurlLibrary.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/internet/InternetTesting.h"
#include "tests/support/ProxyProcesses.h"
#include "tests/support/SocksRecorder.h"
#include "tests/support/TestPki.h"
#include "tests/support/TestServer.h"

namespace qelvo::platform::internet {
namespace {

using testing::ClearCookieStore;
using testing::SetCaFile;
using testing::SetTimeouts;

using netfix::HttpReply;
using netfix::Reply;
using netfix::TestServer;

// The outcome of one exchange. sent is Send's result, body is every byte Read gave, headers is the
// raw header block, and reads has one entry per non-empty read, so a test can check how the body
// was cut.
struct Exchange {
    bool sent = false;
    std::string headers;
    std::string body;
    std::vector<std::size_t> reads;  // size of each non-empty read
};

struct Call {
    std::string verb = "GET";
    std::string object = "/";
    std::string headers;
    std::string body;
    std::uint32_t flags = kFlagNoCookies;
    std::uint32_t security = 0;
    std::string version = "HTTP/1.1";
    std::string host = "127.0.0.1";
    AccessType access = AccessType::kDirect;
    std::string proxy;
    std::string agent = "T/1";
};

// Runs a whole exchange the way a caller of the layer would: open a session, connect, open the
// request, set its security flags, send, then read into a 1024-byte buffer until Read gives 0. A
// session that fails to open fails the test and returns an empty Exchange.
Exchange Exchanged(int port, const Call& c) {
    Exchange ex;
    auto session = Session::Open(c.agent, c.access, c.proxy);
    if (!session) {
        ADD_FAILURE() << "no session";
        return ex;
    }
    auto connection = session->Connect(c.host, port);
    auto request = connection->OpenRequest(c.verb, c.object, c.version, c.flags);
    request->SetSecurityFlags(c.security);
    ex.sent = request->Send(c.headers, c.body);
    char buffer[1024];
    // The loop stops at the first read of 0 bytes, so a zero size is never recorded; a 2500-byte
    // body is read as 1024, 1024 and 452.
    while (const std::size_t n = request->Read(buffer, sizeof buffer)) {
        ex.body.append(buffer, n);
        ex.reads.push_back(n);
    }
    ex.headers = request->RawHeaders();
    return ex;
}

// The line that the default agent "T/1" turns into on the wire, with its CR LF.
const std::string kAgentLine = "User-Agent: T/1\r\n";

// Environment variables set for one scope, then restored to what they were.
class ScopedEnvironment {
  public:
    // For each variable, its old value or its absence is saved before setenv overwrites it, so the
    // destructor can put back exactly what was there.
    explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name,
                                old != nullptr ? std::optional<std::string>(old) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // Restores in reverse order. If a name is given twice, its second save holds the first new
    // value, so undoing in reverse leaves the original value last.
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }
    // Copying is deleted so the saved values are restored once, by one object.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Every test starts from the same state: connect within 2 s, a 1 s stall limit, no CA file (so
// only tests that call SetCaFile accept the test certificates), and an empty process cookie store.
// TearDown puts back the default time-outs.
class InternetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The braces fill connect and stall in that order, the fields later tests name as .connect
        // and .stall; total keeps its default member value.
        SetTimeouts({std::chrono::milliseconds(2000), std::chrono::seconds(1)});
        SetCaFile("");
        ClearCookieStore();
    }
    void TearDown() override { SetTimeouts(Timeouts{}); }
};

// One row: what is handed to the layer and the exact request that must arrive.
struct WireCase {
    const char* name;
    Call call;
    std::string expected;  // "{HOST}" stands for the Host line
};

// For each row, a fresh server answers 200 "ok". The bytes it received are compared with the
// expected request after {HOST} becomes the server's Host line and {UA} becomes kAgentLine.
TEST_F(InternetTest, RequestGoesOutExactlyAsComposed) {
    // The rows fix the body rules by verb. GET sends no body even when given one. POST and PUT
    // always send Content-Length, even 0. DELETE and HEAD send one only with a non-empty body.
    // Caller lines follow the Host and agent lines in the caller's order, a caller's User-Agent
    // takes the agent's place, and Content-Length comes last.
    const std::vector<WireCase> cases = {
        {"get sends no body",
         {.verb = "GET", .object = "/a/b?x=1", .headers = "A: 1\r\nB: 2", .body = "ignored"},
         "GET /a/b?x=1 HTTP/1.1\r\n{HOST}{UA}A: 1\r\nB: 2\r\n\r\n"},
        {"post with body",
         {.verb = "POST", .headers = "User-Agent: UA", .body = "k=v&x=1"},
         "POST / HTTP/1.1\r\n{HOST}User-Agent: UA\r\nContent-Length: 7\r\n\r\nk=v&x=1"},
        {"post empty body",
         {.verb = "POST"},
         "POST / HTTP/1.1\r\n{HOST}{UA}Content-Length: 0\r\n\r\n"},
        {"put with body",
         {.verb = "PUT", .body = "abc"},
         "PUT / HTTP/1.1\r\n{HOST}{UA}Content-Length: 3\r\n\r\nabc"},
        {"put empty body",
         {.verb = "PUT"},
         "PUT / HTTP/1.1\r\n{HOST}{UA}Content-Length: 0\r\n\r\n"},
        {"delete empty body", {.verb = "DELETE"}, "DELETE / HTTP/1.1\r\n{HOST}{UA}\r\n"},
        {"delete with body",
         {.verb = "DELETE", .body = "xy"},
         "DELETE / HTTP/1.1\r\n{HOST}{UA}Content-Length: 2\r\n\r\nxy"},
        {"head with body",
         {.verb = "HEAD", .headers = "A: 1", .body = "hb"},
         "HEAD / HTTP/1.1\r\n{HOST}{UA}A: 1\r\nContent-Length: 2\r\n\r\nhb"},
        {"head without body", {.verb = "HEAD"}, "HEAD / HTTP/1.1\r\n{HOST}{UA}\r\n"},
        {"options",
         {.verb = "OPTIONS", .headers = "Accept: */*"},
         "OPTIONS / HTTP/1.1\r\n{HOST}{UA}Accept: */*\r\n\r\n"},
        {"large post has no Expect",
         {.verb = "POST", .body = std::string(1500000, 'z')},
         "POST / HTTP/1.1\r\n{HOST}{UA}Content-Length: 1500000\r\n\r\n" +
             std::string(1500000, 'z')},
        {"caller's own content type and accept",
         {.verb = "POST", .headers = "Content-Type: text/plain\r\nAccept: a/b", .body = "x"},
         "POST / HTTP/1.1\r\n{HOST}{UA}Content-Type: text/plain\r\nAccept: a/b\r\nContent-Length: "
         "1\r\n\r\nx"},
        {"malformed lines never reach the wire",
         {.verb = "GET",
          .headers = "\r\nX-A: 1\r\n\r\nGET /evil HTTP/1.1\r\n folded: x\r\nno colon\r\n"
                     "Cookie: a=1\nInjected: 2\rBad\x01: y\r\nX-Ctl: a\x01"
                     "b\r\nContent-Length: 99\r\ntransfer-encoding: chunked\r\nEmpty: \r\n"
                     "X-Tab:\tv\r\n"},
         "GET / HTTP/1.1\r\n{HOST}{UA}X-A: 1\r\nCookie: a=1\r\nInjected: 2\r\nEmpty:\r\n"
         "X-Tab:\tv\r\n\r\n"},
        {"object name bytes are escaped, fragment dropped",
         {.verb = "GET", .object = "/a b/\xC4\xE3/../c?q=\"x\"#frag"},
         "GET /a%20b/%C4%E3/../c?q=\"x\" HTTP/1.1\r\n{HOST}{UA}\r\n"},
        {"object name without slash",
         {.verb = "GET", .object = "x"},
         "GET /x HTTP/1.1\r\n{HOST}{UA}\r\n"},
        {"http 1.0", {.verb = "GET", .version = "HTTP/1.0"}, "GET / HTTP/1.0\r\n{HOST}{UA}\r\n"},
        {"session agent when the lines have none",
         {.headers = "X: 1", .agent = "Ag/1"},
         "GET / HTTP/1.1\r\n{HOST}User-Agent: Ag/1\r\nX: 1\r\n\r\n"},
        {"the first agent line alone",
         {.headers = "user-agent: Own\r\nX: 1\r\nUser-Agent: Two\r\nUser-Agent:", .agent = "Ag/1"},
         "GET / HTTP/1.1\r\n{HOST}user-agent: Own\r\nX: 1\r\n\r\n"},
        {"an empty agent line is the one",
         {.headers = "User-Agent: \r\nUser-Agent: B", .agent = "Ag/1"},
         "GET / HTTP/1.1\r\n{HOST}User-Agent:\r\n\r\n"},
        {"an agent line that is dropped leaves room for the session's",
         {.headers = "User-Agent: a\x01z\r\nX-User-Agent: x", .agent = "Ag/1"},
         "GET / HTTP/1.1\r\n{HOST}User-Agent: Ag/1\r\nX-User-Agent: x\r\n\r\n"},
        {"the session agent up to its first line break",
         {.headers = "Accept: */*\r\nX-User-Agent:", .agent = "*/*\r\nX-User-Agent:"},
         "GET / HTTP/1.1\r\n{HOST}User-Agent: */*\r\nAccept: */*\r\nX-User-Agent:\r\n\r\n"},
        {"a session agent of control bytes and blanks",
         {.agent = " \n X: 1"},
         "GET / HTTP/1.1\r\n{HOST}User-Agent:\r\n\r\n"},
        {"an empty session agent", {.agent = ""}, "GET / HTTP/1.1\r\n{HOST}User-Agent:\r\n\r\n"},
    };
    // In the malformed row only X-A, Cookie, Injected, Empty and X-Tab survive. A line starting
    // with a space, a line with no colon, a request line, lines holding control bytes and the
    // framing lines are dropped, and the lone LF and CR cut "Injected: 2" out as a line of its
    // own.
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh server per row, so Received holds this row's bytes alone.
        TestServer server(TestServer::Always(HttpReply(200, {}, "ok")));
        const Exchange ex = Exchanged(server.port(), c.call);
        EXPECT_TRUE(ex.sent);
        // A HEAD answer has no body, so the "ok" the server writes is never read.
        EXPECT_EQ(ex.body, c.call.verb == "HEAD" ? "" : "ok");
        const std::string expected = netfix::ExpandPlaceholders(
            c.expected, {{"{HOST}", server.HostLine()}, {"{UA}", kAgentLine}});
        // All the bytes that arrived, so that any sent after the request would show.
        ASSERT_TRUE(server.AwaitClosed());
        // One request per row: a second request, or a body sent where none belongs, would show
        // here or in Received.
        EXPECT_EQ(server.Requests().size(), 1u);
        const std::string received = server.Received();
        // The 1.5 MB row is compared as a plain boolean, so a failure prints only the first 200
        // bytes received rather than both whole strings.
        if (received.size() < 2000) {
            EXPECT_EQ(received, expected);
        } else {
            EXPECT_TRUE(received == expected) << received.substr(0, 200);
        }
    }
}

TEST_F(InternetTest, HeadNeverReadsABody) {
    // The bytes after the header block would be taken as the body by a client waiting for one.
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n";
    struct Case {
        const char* name;
        std::string body;
        std::string reply;
        std::string sent;  // after the request line and Host
    };
    // The same answer serves all three rows: an announced length of 5 followed by "XXXXX". The
    // third row puts a 100 Continue block first.
    const std::vector<Case> cases = {
        {"without a body", "", answer + "XXXXX", "A: 1\r\n\r\n"},
        {"with a body", "h=1", answer + "XXXXX", "A: 1\r\nContent-Length: 3\r\n\r\nh=1"},
        {"with a body, after an interim answer", "h=1",
         "HTTP/1.1 100 Continue\r\n\r\n" + answer + "XXXXX",
         "A: 1\r\nContent-Length: 3\r\n\r\nh=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is raw bytes, written as they stand rather than built by HttpReply.
        TestServer server(TestServer::Always({.bytes = c.reply}));
        const Exchange ex =
            Exchanged(server.port(), {.verb = "HEAD", .headers = "A: 1", .body = c.body});
        EXPECT_TRUE(ex.sent);
        EXPECT_EQ(ex.body, "");
        // ex.headers is the 200 block exactly: the interim block is no part of it, and the five
        // bytes after it are neither body nor header.
        EXPECT_EQ(ex.headers, answer);
        ASSERT_TRUE(server.AwaitClosed());
        // The HEAD request itself still carries its body and Content-Length when it has one.
        EXPECT_EQ(server.Received(),
                  "HEAD / HTTP/1.1\r\n" + server.HostLine() + kAgentLine + c.sent);
    }
}

TEST_F(InternetTest, BodiesArriveWholeInReadsOfAtMostTheBufferSize) {
    std::string zeros("ab\0\0cd", 6);
    // 10 << 20 is 10,485,760 bytes.
    std::string big(10 << 20, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) {
        // Each byte depends on its position, i * 7 plus one more for every 4096 bytes, so a piece
        // lost, repeated or out of order changes the body. For i = 4096 the sum is 28673, whose
        // low byte is 1.
        big[i] = static_cast<char>(i * 7 + (i >> 12));
    }
    struct Case {
        const char* name;
        Reply reply;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"2500 bytes", HttpReply(200, {}, std::string(2500, 'b')), std::string(2500, 'b')},
        {"zero bytes inside", HttpReply(200, {}, zeros), zeros},
        {"empty", HttpReply(200, {}, ""), ""},
        {"chunked, split across writes",
         [] {
             // The fourth argument makes the body chunked, and splitEvery splits the server's
             // writes every 700 bytes, so chunk boundaries, write boundaries and the 1024-byte
             // reads fall in different places.
             Reply r = HttpReply(200, {}, std::string(5000, 'c'), true);
             r.splitEvery = 700;
             return r;
         }(),
         std::string(5000, 'c')},
        {"10 MiB", HttpReply(200, {}, big), big},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(TestServer::Always(c.reply));
        const Exchange ex = Exchanged(server.port(), {});
        EXPECT_TRUE(ex.sent);
        // EXPECT_TRUE with the size as its message, so a 10 MiB mismatch prints one number rather
        // than both bodies.
        EXPECT_TRUE(ex.body == c.body) << ex.body.size();
        for (std::size_t i = 0; i < ex.reads.size(); ++i) {
            // Every read but the last fills the 1024-byte buffer and the last takes the rest: for
            // 2500 bytes the third read expects 2500 - 2048 = 452. An empty body gives no reads,
            // so nothing is checked.
            EXPECT_EQ(ex.reads[i], i + 1 < ex.reads.size() ? 1024 : c.body.size() - 1024 * i);
        }
    }
}

// A server closing inside the body ends the answer there: what arrived is the answer. A stall
// in the body is ours to end, and fails the request with nothing kept.
TEST_F(InternetTest, BodyEndingEarlyKeepsWhatArrivedAStallFails) {
    Reply cut = HttpReply(200, {}, std::string(1000, 'e'));
    // The announced length stays 1000 while 600 bytes are cut from the end of the message, all of
    // them body, so only 400 body bytes go out.
    cut.bytes.resize(cut.bytes.size() - 600);
    cut.closeAfter = true;
    Reply stalled = cut;
    stalled.closeAfter = false;  // then silence: the stall time-out ends it
    // The stalled server would close at the end of its lifetime: only the client hanging up
    // first shows that the stall ended the transfer.
    struct Case {
        const char* name;
        Reply reply;
        TestServer::EndedBy endedBy;
        bool sent;
    } cases[] = {
        {"server closed", cut, TestServer::EndedBy::kServer, true},
        {"stalled", stalled, TestServer::EndedBy::kClient, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(TestServer::Always(c.reply));
        const Exchange ex = Exchanged(server.port(), {});
        // A server that closes gives sent true with the 400 bytes and the block as written, its
        // Content-Length of 1000 unchanged. The stall gives false, no body and no headers.
        EXPECT_EQ(ex.sent, c.sent);
        EXPECT_EQ(ex.body, c.sent ? std::string(400, 'e') : "");
        EXPECT_EQ(ex.headers, c.sent ? "HTTP/1.1 200 Canned\r\nContent-Length: 1000\r\n\r\n" : "");
        ASSERT_TRUE(server.AwaitClosed());
        // Endings tells who closed: kServer for the cut answer, kClient for the stall, which the 1
        // s stall limit from SetUp ends.
        EXPECT_EQ(server.Endings(), std::vector{c.endedBy});
    }
}

TEST_F(InternetTest, HeaderBlockIsTheFinalResponsesWholeBlock) {
    std::vector<std::string> lines;
    std::string expected = "HTTP/1.1 200 Canned\r\n";
    // Forty lines of about 305 bytes each make a block over 12000 bytes: 13 bytes of "Set-Cookie:
    // c", one or two digits, "=", 280 v's, 8 bytes of "; path=/", plus CR LF.
    for (int i = 0; i < 40; ++i) {
        lines.push_back("Set-Cookie: c" + std::to_string(i) + "=" + std::string(280, 'v') +
                        "; path=/");
        expected += lines.back() + "\r\n";
    }
    expected += "Content-Length: 2\r\n\r\n";
    Reply reply = HttpReply(200, lines, "ok");
    // A 100 Continue block goes out first; ex.headers must hold the final 200 block alone.
    reply.bytes = "HTTP/1.1 100 Continue\r\n\r\n" + reply.bytes;
    TestServer server(TestServer::Always(reply));
    const Exchange ex = Exchanged(server.port(), {});
    // The size check shows the block was not cut short at some buffer size below it.
    EXPECT_GT(ex.headers.size(), 12000u);
    EXPECT_EQ(ex.headers, expected);

    // Trailers of a chunked body are no part of it; a bare LF line end becomes CR LF.
    TestServer trailers(TestServer::Always(
        {.bytes =
             "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n2\r\nok\r\n0\r\nX-T: 1\r\n\r\n"}));
    // The reply has LF-only line ends and a chunked body of two bytes, followed by the trailer
    // X-T.
    const Exchange ex2 = Exchanged(trailers.port(), {});
    EXPECT_EQ(ex2.body, "ok");
    // Each LF line end comes back as CR LF, and the X-T trailer is absent.
    EXPECT_EQ(ex2.headers, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
}

TEST_F(InternetTest, RedirectsFollowTheRules) {
    TestServer other(TestServer::Always(HttpReply(200, {"X-Final: other"}, "there")));
    const std::string otherUrl = "http://localhost:" + std::to_string(other.port()) + "/o";
    // redirecting builds a handler. A GET, POST or PUT for a path starting with /final gets 200
    // "done" with X-Final: here; anything else gets the given status with a Location and a
    // Set-Cookie. HEAD /final is not matched, so the HEAD rows use their own handler.
    auto redirecting = [&](int status, std::string target) {
        return [status, target](const std::string& request) {
            if (request.rfind("GET /final", 0) == 0 || request.rfind("POST /final", 0) == 0 ||
                request.rfind("PUT /final", 0) == 0) {
                return HttpReply(200, {"X-Final: here"}, "done");
            }
            return HttpReply(status, {"Location: " + target, "Set-Cookie: r=1"}, "moved");
        };
    };
    // Two credential lines and one ordinary line, so each row shows which of them a hop keeps.
    const std::string headers = "Cookie: s=1\r\nAuthorization: Basic x\r\nX-Keep: 1";
    {
        // The second request is a GET with neither body nor Content-Length, yet on the same host
        // it keeps Cookie and Authorization. The 302's Set-Cookie adds nothing, because
        // kFlagNoCookies keeps the store out.
        SCOPED_TRACE("302 on the same host, POST becomes GET, final block delivered");
        TestServer server(redirecting(302, "/final?a=1"));
        const Exchange ex =
            Exchanged(server.port(), {.verb = "POST", .headers = headers, .body = "b=2"});
        EXPECT_EQ(ex.body, "done");
        EXPECT_EQ(ex.headers, "HTTP/1.1 200 Canned\r\nX-Final: here\r\nContent-Length: 4\r\n\r\n");
        const auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1], "GET /final?a=1 HTTP/1.1\r\n" + server.HostLine() + kAgentLine +
                                   headers + "\r\n\r\n");
    }
    {
        // A 307 resends PUT with the same 3-byte body and its Content-Length.
        SCOPED_TRACE("307 keeps verb and body");
        TestServer server(redirecting(307, "/final"));
        const Exchange ex = Exchanged(server.port(), {.verb = "PUT", .body = "b=2"});
        EXPECT_EQ(ex.body, "done");
        EXPECT_EQ(server.Requests().at(1), "PUT /final HTTP/1.1\r\n" + server.HostLine() +
                                               kAgentLine + "Content-Length: 3\r\n\r\nb=2");
    }
    {
        // localhost on another port counts as another host though it is the same machine. The
        // second server sees only X-Keep of the caller's lines, and its Host line names localhost
        // and its own port rather than the caller's Host.
        SCOPED_TRACE("another host gets no Cookie, Authorization or Host line");
        TestServer server(redirecting(301, otherUrl));
        const Exchange ex = Exchanged(
            server.port(),
            {.headers = headers + "\r\nHost: 127.0.0.1:" + std::to_string(server.port())});
        EXPECT_EQ(ex.body, "there");
        EXPECT_EQ(other.Requests().at(0),
                  "GET /o HTTP/1.1\r\nHost: localhost:" + std::to_string(other.port()) + "\r\n" +
                      kAgentLine + "X-Keep: 1\r\n\r\n");
    }
    {
        // With kFlagNoAutoRedirect the 302 block and its body are the answer, and only one request
        // reaches the server.
        SCOPED_TRACE("no-redirect flag delivers the 3xx itself");
        TestServer server(redirecting(302, "/final"));
        const Exchange ex =
            Exchanged(server.port(), {.flags = kFlagNoCookies | kFlagNoAutoRedirect});
        EXPECT_EQ(ex.body, "moved");
        EXPECT_EQ(ex.headers,
                  "HTTP/1.1 302 Canned\r\nLocation: /final\r\nSet-Cookie: r=1\r\nContent-Length: "
                  "5\r\n\r\n");
        EXPECT_EQ(server.Requests().size(), 1u);
    }
    {
        // Without kSecurityIgnoreRedirectToHttps the https target is not followed, and the ftp one
        // never is; Send still succeeds with the 3xx. With the flag the hop is tried, so here a
        // false Send is what shows the redirect was followed.
        SCOPED_TRACE("HTTP to HTTPS needs the ignore flag; other schemes are never followed");
        for (const char* target : {"https://127.0.0.1:1/x", "ftp://127.0.0.1/x"}) {
            TestServer server(redirecting(302, target));
            const Exchange ex = Exchanged(server.port(), {});
            EXPECT_TRUE(ex.sent);
            EXPECT_EQ(ex.body, "moved");
        }
        TestServer server(redirecting(302, "https://127.0.0.1:1/x"));
        const Exchange ex = Exchanged(server.port(), {.security = kSecurityIgnoreRedirectToHttps});
        EXPECT_FALSE(ex.sent);  // followed: port 1 refuses
    }
    {
        SCOPED_TRACE("HEAD follows redirects as HEAD; a 303 drops its body");
        for (const int status : {302, 303, 307}) {
            for (const std::string body : {"", "h=1"}) {
                SCOPED_TRACE(std::to_string(status) + " body \"" + body + "\"");
                TestServer server([status](const std::string& request) {
                    if (request.rfind("HEAD /final ", 0) == 0) {
                        return HttpReply(200, {"X-Final: here"}, "done");
                    }
                    return HttpReply(status, {"Location: /final"}, "moved");
                });
                const Exchange ex = Exchanged(server.port(), {.verb = "HEAD", .body = body});
                EXPECT_TRUE(ex.sent);
                EXPECT_EQ(ex.body, "");
                EXPECT_EQ(ex.headers,
                          "HTTP/1.1 200 Canned\r\nX-Final: here\r\nContent-Length: 4\r\n\r\n");
                const auto requests = server.Requests();
                ASSERT_EQ(requests.size(), 2u);
                // The second HEAD carries the body again after a 302 or 307, but not after a 303
                // or with an empty body. A 302 with "h=1" expects "Content-Length: 3\r\n\r\nh=1";
                // a 303 expects only the closing "\r\n".
                const std::string again =
                    status == 303 || body.empty() ? "\r\n" : "Content-Length: 3\r\n\r\n" + body;
                EXPECT_EQ(requests[1],
                          "HEAD /final HTTP/1.1\r\n" + server.HostLine() + kAgentLine + again);
            }
        }
    }
    {
        SCOPED_TRACE("a redirect loop ends with the last 3xx");
        TestServer server(redirecting(302, "/again"));
        const Exchange ex = Exchanged(server.port(), {});
        EXPECT_EQ(ex.body, "moved");
        // Each followed hop adds one request, so kMaxRedirects hops make kMaxRedirects + 1
        // requests. The last is answered with the 302 that is delivered.
        EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(kMaxRedirects + 1));
    }
    {
        SCOPED_TRACE("HTTPS to HTTP on the same host");
        const auto& pki = netfix::TestPki::Get();
        // Trusting the test CA lets the handshake with the good identity succeed, so only the
        // redirect rule decides the outcome.
        SetCaFile(pki.caFile);
        TestServer plain(TestServer::Always(HttpReply(200, {"X-Final: plain"}, "plain")));
        TestServer tls(pki.good, redirecting(302, plain.Url("/p")));
        // The caller's Host line would name the HTTPS server on the plain one.
        const std::string withHost = headers + "\r\nHost: 127.0.0.1:" + std::to_string(tls.port());
        struct Row {
            const char* name;
            std::uint32_t security;
            std::vector<std::string> plainRequests;
        };
        const std::vector<Row> rows = {
            {"without the ignore flag the 3xx is the answer", 0, {}},
            {"with it, followed without Cookie, Authorization and Host",
             kSecurityIgnoreRedirectToHttp,
             {"GET /p HTTP/1.1\r\n" + plain.HostLine() + kAgentLine + "X-Keep: 1\r\n\r\n"}},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.name);
            // The plain server serves both rows, so only the requests added during this row are
            // compared.
            const std::size_t before = plain.Requests().size();
            const Exchange ex = Exchanged(tls.port(), {.headers = withHost,
                                                       .flags = kFlagNoCookies | kFlagSecure,
                                                       .security = row.security});
            EXPECT_TRUE(ex.sent);
            const auto first = tls.Requests();
            ASSERT_FALSE(first.empty());
            // The first request, to the HTTPS server, still carries the caller's Cookie,
            // Authorization and X-Keep lines.
            EXPECT_EQ(first.back(),
                      "GET / HTTP/1.1\r\n" + tls.HostLine() + kAgentLine + headers + "\r\n\r\n");
            const auto requests = plain.Requests();
            EXPECT_EQ(std::vector<std::string>(requests.begin() + before, requests.end()),
                      row.plainRequests);
            // The body tells which server answered: "moved" when the 302 was delivered, "plain"
            // when it was followed.
            EXPECT_EQ(ex.body, row.plainRequests.empty() ? "moved" : "plain");
        }
    }
}

// After a followed redirect, an answer whose first header line is folded and holds a colon:
// a handle reused for the next hop kept pointers into the previous hop's freed header list,
// which such a line made the library read (found by fuzzing; the sanitizer build sees the
// read). The answer is malformed, so the request fails.
TEST_F(InternetTest, AFoldedFirstHeaderLineAfterARedirectFailsCleanly) {
    TestServer server([](const std::string& request) {
        if (request.rfind("GET /x ", 0) == 0) {
            return Reply{.bytes = "HTTP/1.1 302 Found\r\nLocation: /next\r\n\r\n",
                         .closeAfter = true};
        }
        return Reply{.bytes = "HTTP/1.1 200 OK\r\n X-Folded: 1\r\nContent-Length: 4\r\n\r\ndone",
                     .closeAfter = true};
    });
    const Exchange ex = Exchanged(server.port(), {.object = "/x"});
    // The malformed second answer fails Send, and nothing of its body is kept.
    EXPECT_FALSE(ex.sent);
    EXPECT_EQ(ex.body, "");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The second request went to /next, so the failure comes from the answer after the hop, not
    // from the redirect itself.
    EXPECT_EQ(requests[1].rfind("GET /next ", 0), 0u);
}

// Under the sanitizers this also checks that a followed hop leaks nothing of the store's
// set-up: every hop sets the handle up again.
TEST_F(InternetTest, ProcessCookieStoreCarriesCookiesAcrossRedirectHops) {
    TestServer server([](const std::string& request) {
        if (request.rfind("GET /end", 0) == 0) {
            return HttpReply(200, {}, "end");
        }
        return HttpReply(302, {"Location: /end", "Set-Cookie: hop=1; path=/"}, "moved");
    });
    // flags = 0 leaves out kFlagNoCookies, so the process cookie store takes the 302's Set-Cookie
    // and offers it on the next hop.
    const Exchange ex = Exchanged(server.port(), {.object = "/start", .flags = 0});
    // The store is cleared before any assertion can return early, so hop=1 never reaches a later
    // test.
    ClearCookieStore();
    EXPECT_EQ(ex.body, "end");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The store's Cookie line sits between the Host and agent lines.
    EXPECT_EQ(requests[1], "GET /end HTTP/1.1\r\n" + server.HostLine() + "Cookie: hop=1\r\n" +
                               kAgentLine + "\r\n");
}

TEST_F(InternetTest, ProcessCookieStoreServesRequestsWithoutNoCookies) {
    TestServer server([](const std::string& request) {
        if (request.rfind("GET /set", 0) == 0) {
            return HttpReply(200, {"Set-Cookie: jar=1; path=/"}, "set");
        }
        return HttpReply(200, {}, "plain");
    });
    const std::uint32_t withStore = 0;
    // The first request stores jar=1, and the second, also with the store, must send it.
    Exchanged(server.port(), {.object = "/set", .flags = withStore});
    Exchanged(server.port(), {.object = "/use", .flags = withStore});
    // Under the default kFlagNoCookies the stored jar=1 stays out, and only the caller's own
    // Cookie line goes.
    Exchanged(server.port(), {.object = "/no", .headers = "Cookie: own=2"});  // kFlagNoCookies
    ClearCookieStore();
    // After ClearCookieStore, a request with the store enabled sends no Cookie line.
    Exchanged(server.port(), {.object = "/cleared", .flags = withStore});
    const auto requests = server.Requests();
    // requests[0] is /set, which found nothing stored yet, so only the later three are checked.
    ASSERT_EQ(requests.size(), 4u);
    // The store's Cookie line goes out before the request's own lines.
    EXPECT_EQ(requests[1], "GET /use HTTP/1.1\r\n" + server.HostLine() + "Cookie: jar=1\r\n" +
                               kAgentLine + "\r\n");
    EXPECT_EQ(requests[2],
              "GET /no HTTP/1.1\r\n" + server.HostLine() + kAgentLine + "Cookie: own=2\r\n\r\n");
    EXPECT_EQ(requests[3], "GET /cleared HTTP/1.1\r\n" + server.HostLine() + kAgentLine + "\r\n");
}

TEST_F(InternetTest, CertificatesAreAlwaysValidated) {
    const auto& pki = netfix::TestPki::Get();
    // One call is reused: only its host changes, and it is set back.
    Call call{.flags = kFlagNoCookies | kFlagSecure, .security = 0};
    {
        SCOPED_TRACE("trusted test CA");
        SetCaFile(pki.caFile);
        TestServer server(pki.good, TestServer::Always(HttpReply(200, {}, "secret")));
        EXPECT_EQ(Exchanged(server.port(), call).body, "secret");
        // The same good certificate is accepted whether the target is named by address or as
        // localhost.
        call.host = "localhost";
        EXPECT_EQ(Exchanged(server.port(), call).body, "secret");
        call.host = "127.0.0.1";
    }
    struct Bad {
        const char* name;
        const netfix::TlsIdentity* identity;
        std::string ca;
    };
    // Four ways to fail validation: the right certificate with no CA trusted, a certificate from
    // another CA, an expired one, and one for another host name. Each carries a Cookie line that
    // would show in Received if any of the request got out.
    for (const Bad& bad :
         {Bad{"test CA not trusted", &pki.good, ""}, Bad{"other CA", &pki.otherCa, pki.caFile},
          Bad{"expired", &pki.expired, pki.caFile},
          Bad{"other host name", &pki.wrongHost, pki.caFile}}) {
        SCOPED_TRACE(bad.name);
        SetCaFile(bad.ca);
        TestServer server(*bad.identity, TestServer::Always(HttpReply(200, {}, "secret")));
        Call c = call;
        c.headers = "Cookie: session=1";
        const Exchange ex = Exchanged(server.port(), c);
        EXPECT_FALSE(ex.sent);
        EXPECT_EQ(ex.body, "");
        EXPECT_EQ(ex.headers, "");
        EXPECT_GE(server.Connections(), 1);  // refused in the handshake, not before it
        // Not one byte of the request, the Cookie line included, reaches the server.
        EXPECT_EQ(server.Received(), "");
    }
    // Bits that would accept a bad certificate are refused and change nothing.
    auto session = Session::Open("a", AccessType::kDirect);
    auto request = session->Connect("127.0.0.1", 1)->OpenRequest("GET", "/", "HTTP/1.1", 0);
    EXPECT_FALSE(request->SetSecurityFlags(0x0001F380));
    // The two redirect bits together are accepted, so the refusal above is not of every non-zero
    // mask.
    EXPECT_TRUE(
        request->SetSecurityFlags(kSecurityIgnoreRedirectToHttp | kSecurityIgnoreRedirectToHttps));
}

TEST_F(InternetTest, SilentOrRefusingServersFail) {
    // A silent server holds the connection until the end of its lifetime: the client must
    // have hung up before that, or no time-out ended the wait.
    const std::vector kClientHungUp{TestServer::EndedBy::kClient};
    // The silent server takes the request and never answers.
    TestServer silent(TestServer::Always({.silent = true}));
    const Exchange ex = Exchanged(silent.port(), {.headers = "Cookie: a=1"});
    EXPECT_FALSE(ex.sent);
    EXPECT_EQ(ex.body, "");
    // The request did arrive, so the failure comes from the wait for an answer, which a time-out
    // rather than the server ends.
    EXPECT_EQ(silent.Requests().size(), 1u);
    ASSERT_TRUE(silent.AwaitClosed());
    EXPECT_EQ(silent.Endings(), kClientHungUp);

    const auto& pki = netfix::TestPki::Get();
    SetCaFile(pki.caFile);
    // The same with a TLS server whose certificate the client trusts: the wait again ends with the
    // client hanging up.
    TestServer silentTls(pki.good, TestServer::Always({.silent = true}));
    EXPECT_FALSE(Exchanged(silentTls.port(), {.flags = kFlagSecure}).sent);
    ASSERT_TRUE(silentTls.AwaitClosed());
    EXPECT_EQ(silentTls.Endings(), kClientHungUp);

    // Interim blocks alone are no answer: their lines, a cookie among them, are not the
    // response's.
    const std::vector<std::pair<const char*, std::string>> interimOnly = {
        {"one block", "HTTP/1.1 100 Continue\r\nSet-Cookie: i=1\r\n\r\n"},
        {"one block cut short", "HTTP/1.1 100 Continue\r\nSet-Cookie: i=1\r\n"},
        {"two blocks",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nSet-Cookie: i=1\r\n\r\n"},
    };
    for (const auto& [name, reply] : interimOnly) {
        SCOPED_TRACE(name);
        // closeAfter makes the server close after the interim bytes, so the client sees the
        // connection end with no final status.
        TestServer interim(TestServer::Always({.bytes = reply, .closeAfter = true}));
        const Exchange none = Exchanged(interim.port(), {});
        EXPECT_FALSE(none.sent);
        // Neither the interim blocks nor their Set-Cookie line appear in headers.
        EXPECT_EQ(none.headers, "");
        EXPECT_EQ(none.body, "");
    }

    // The server is destroyed at the end of the inner scope, so its port is taken from a server
    // that is gone, and the exchange must fail.
    int closedPort = 0;
    {
        TestServer gone(TestServer::Always({}));
        closedPort = gone.port();
    }
    EXPECT_FALSE(Exchanged(closedPort, {}).sent);
}

TEST_F(InternetTest, ProxyFormsPickTheRightRoute) {
    // The recording server stands in for an HTTP proxy: it sees the absolute-form request.
    TestServer proxy(TestServer::Always(HttpReply(200, {}, "via proxy")));
    TestServer origin(TestServer::Always(HttpReply(200, {}, "direct")));
    const std::string p = "127.0.0.1:" + std::to_string(proxy.port());
    // Three texts that route plain HTTP through P: a scheme-keyed entry, a bare address, and an
    // upper-case key with a SOCKS entry beside it. A "via proxy" body for the third shows the
    // SOCKS entry was not used.
    for (const std::string& text : {"http=" + p, p, "HTTP=" + p + ";socks=127.0.0.1:1"}) {
        SCOPED_TRACE(text);
        const Exchange ex = Exchanged(
            origin.port(), {.host = "localhost", .access = AccessType::kProxy, .proxy = text});
        EXPECT_EQ(ex.body, "via proxy");
    }
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::string port = std::to_string(origin.port());
    // Through an HTTP proxy the request line carries the absolute URL, and Host names the origin's
    // host and port.
    EXPECT_EQ(requests[0], "GET http://localhost:" + port + "/ HTTP/1.1\r\nHost: localhost:" +
                               port + "\r\n" + kAgentLine + "\r\n");

    // "http=P" leaves HTTPS direct.
    const auto& pki = netfix::TestPki::Get();
    SetCaFile(pki.caFile);
    TestServer tls(pki.good, TestServer::Always(HttpReply(200, {}, "tls direct")));
    const Exchange direct = Exchanged(
        tls.port(), {.flags = kFlagSecure, .access = AccessType::kProxy, .proxy = "http=" + p});
    EXPECT_EQ(direct.body, "tls direct");
    // The proxy count stays at 3: the HTTPS request went straight to the TLS server.
    EXPECT_EQ(proxy.Requests().size(), 3u);

    // A bare P and "https=P" tunnel HTTPS with a CONNECT that carries the target and Host
    // alone: not the agent, not the request's own lines, nothing of the library's.
    const std::string target = "127.0.0.1:" + std::to_string(tls.port());
    // The empty form and "https=" both send HTTPS through the proxy as a CONNECT tunnel. The
    // refusing proxy answers 403 and closes, so the tunnel never opens.
    for (const std::string& form : {std::string(), std::string("https=")}) {
        SCOPED_TRACE("CONNECT through \"" + form + "P\"");
        TestServer refusing(TestServer::Always(
            {.bytes = "HTTP/1.1 403 No\r\nContent-Length: 0\r\n\r\n", .closeAfter = true}));
        const int before = tls.Connections();
        const Exchange ex =
            Exchanged(tls.port(), {.headers = "Cookie: a=1\r\nProxy-Connection: x",
                                   .flags = kFlagSecure,
                                   .access = AccessType::kProxy,
                                   .proxy = form + "127.0.0.1:" + std::to_string(refusing.port()),
                                   .agent = "Ag/1"});
        EXPECT_FALSE(ex.sent);
        EXPECT_EQ(ex.headers, "");
        // The proxy receives exactly the CONNECT line and a Host line naming the target: Ag/1, the
        // Cookie and the caller's Proxy-Connection stay out.
        EXPECT_EQ(refusing.Received(),
                  "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n");
        // No connection reached the TLS server, so nothing went around the refused tunnel.
        EXPECT_EQ(tls.Connections(), before);
    }

    // "SOCKS=P" hands the proxy the host name to resolve, for both schemes.
    for (const std::uint32_t flags : {kFlagNoCookies, kFlagNoCookies | kFlagSecure}) {
        netfix::SocksRecorder socks;
        const int port = (flags & kFlagSecure) != 0 ? tls.port() : origin.port();
        // The exchange through the recorder fails; what is checked is the request it recorded.
        EXPECT_FALSE(Exchanged(port, {.flags = flags,
                                      .host = "localhost",
                                      .access = AccessType::kProxy,
                                      .proxy = "SOCKS=" + socks.Address()})
                         .sent);
        // The expected request carries the name "localhost" after its length byte 9, then the port
        // high byte first: port 40000 gives 0x9C then 0x40.
        const std::string request = std::string("\x05\x01\x00\x03\x09localhost", 14) +
                                    static_cast<char>(port >> 8) + static_cast<char>(port & 0xFF);
        EXPECT_EQ(socks.ConnectRequests(), std::vector<std::string>{request});
    }

    // Every route through a proxy that is not there fails, though the origin is up.
    const netfix::ClosedPort closedPort;
    const std::string closed = closedPort.Address();
    // Each plain-HTTP form is tried against the closed address, and none may fall back to the
    // origin, which is up.
    for (const std::string& text : {closed, "http=" + closed, "SOCKS=" + closed}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Exchanged(origin.port(),
                               {.host = "localhost", .access = AccessType::kProxy, .proxy = text})
                         .sent);
    }
    // The same for the HTTPS forms against the TLS server.
    for (const std::string& text : {closed, "https=" + closed, "SOCKS=" + closed}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Exchanged(tls.port(),
                               {.flags = kFlagSecure, .access = AccessType::kProxy, .proxy = text})
                         .sent);
    }
    // The origin saw no request at all; the TLS server saw only the one direct request from
    // earlier in this test.
    EXPECT_EQ(origin.Requests().size(), 0u);
    EXPECT_EQ(tls.Requests().size(), 1u);

    // An empty proxy text, and text in an unknown form, give no session.
    EXPECT_EQ(Session::Open("a", AccessType::kProxy, ""), nullptr);
    EXPECT_EQ(Session::Open("a", AccessType::kProxy, "ftp=x:1 bad/host"), nullptr);
}

TEST_F(InternetTest, EachRedirectHopTakesTheRouteOfItsOwnScheme) {
    const auto& pki = netfix::TestPki::Get();
    SetCaFile(pki.caFile);
    TestServer plain(TestServer::Always(HttpReply(200, {}, "plain")));
    // The TLS server redirects /down to the plain server and answers 200 "tls" to anything else.
    TestServer tls(pki.good, [&](const std::string& request) {
        if (request.rfind("GET /down ", 0) == 0) {
            return HttpReply(302, {"Location: " + plain.Url("/y")}, "moved");
        }
        return HttpReply(200, {}, "tls");
    });
    {
        SCOPED_TRACE("http=P: the HTTPS hop goes direct");
        // The recording server stands in for the proxy and answers the first hop itself.
        TestServer proxy(TestServer::Always(HttpReply(302, {"Location: " + tls.Url("/x")}, "")));
        const Exchange ex =
            Exchanged(plain.port(), {.security = kSecurityIgnoreRedirectToHttps,
                                     .access = AccessType::kProxy,
                                     .proxy = "http=127.0.0.1:" + std::to_string(proxy.port())});
        EXPECT_EQ(ex.body, "tls");
        // The proxy got only the first hop, and the TLS server got the second directly, with no
        // CONNECT and no proxy line.
        EXPECT_EQ(proxy.Requests().size(), 1u);
        EXPECT_EQ(tls.Requests(), std::vector<std::string>{"GET /x HTTP/1.1\r\n" + tls.HostLine() +
                                                           kAgentLine + "\r\n"});
    }
    {
        SCOPED_TRACE("https=P: the plain-HTTP hop goes direct");
        // A proxy process that carries the first, HTTPS hop through a tunnel.
        netfix::Tinyproxy tunnel;
        const Exchange ex = Exchanged(tls.port(), {.object = "/down",
                                                   .flags = kFlagNoCookies | kFlagSecure,
                                                   .security = kSecurityIgnoreRedirectToHttp,
                                                   .access = AccessType::kProxy,
                                                   .proxy = "https=" + tunnel.Address()});
        EXPECT_EQ(ex.body, "plain");
        // Through the proxy it would carry the proxy's own lines.
        EXPECT_EQ(plain.Requests(),
                  std::vector<std::string>{"GET /y HTTP/1.1\r\n" + plain.HostLine() + kAgentLine +
                                           "\r\n"});
    }
}

TEST_F(InternetTest, TheEnvironmentNeverChangesTheRoute) {
    // The client library reads proxies and a bypass list from the environment unless told
    // otherwise: a direct session must stay direct, and a proxy must carry every host, as the
    // session's empty bypass list says.
    const auto& pki = netfix::TestPki::Get();
    SetCaFile(pki.caFile);
    TestServer origin(TestServer::Always(HttpReply(200, {}, "origin")));
    TestServer tls(pki.good, TestServer::Always(HttpReply(200, {}, "tls origin")));
    TestServer proxy(TestServer::Always(HttpReply(200, {}, "proxy")));
    TestServer envProxy(TestServer::Always(HttpReply(200, {}, "environment's proxy")));
    netfix::SocksRecorder socks;
    const std::string envUrl = "http://127.0.0.1:" + std::to_string(envProxy.port());
    // Every proxy variable points at envProxy, and the no-proxy lists name both local hosts. Any
    // route taken from the environment would either reach envProxy or bypass a configured proxy.
    const ScopedEnvironment environment({{"no_proxy", "127.0.0.1,localhost"},
                                         {"NO_PROXY", "127.0.0.1,localhost"},
                                         {"http_proxy", envUrl},
                                         {"https_proxy", envUrl},
                                         {"HTTPS_PROXY", envUrl},
                                         {"all_proxy", envUrl},
                                         {"ALL_PROXY", envUrl}});
    const std::string p = "127.0.0.1:" + std::to_string(proxy.port());
    const std::uint32_t secure = kFlagNoCookies | kFlagSecure;
    struct Row {
        const char* name;
        int port;
        Call call;
        std::string body;  // tells who answered
    };
    // The SOCKS row expects an empty body: the recorder takes the request but gives no answer.
    const std::vector<Row> rows = {
        {"direct", origin.port(), {}, "origin"},
        {"direct HTTPS", tls.port(), {.flags = secure}, "tls origin"},
        {"http=P", origin.port(), {.access = AccessType::kProxy, .proxy = "http=" + p}, "proxy"},
        {"bare P", origin.port(), {.access = AccessType::kProxy, .proxy = p}, "proxy"},
        {"http=P leaves HTTPS direct",
         tls.port(),
         {.flags = secure, .access = AccessType::kProxy, .proxy = "http=" + p},
         "tls origin"},
        {"SOCKS=P",
         origin.port(),
         {.access = AccessType::kProxy, .proxy = "SOCKS=" + socks.Address()},
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Exchanged(row.port, row.call).body, row.body);
    }
    // The counts add up by row: the origin answered only "direct"; the TLS server answered "direct
    // HTTPS" and "http=P leaves HTTPS direct"; the proxy answered "http=P" and "bare P"; the
    // recorder took the SOCKS row; and envProxy was never connected to.
    EXPECT_EQ(origin.Requests().size(), 1u);
    EXPECT_EQ(tls.Requests().size(), 2u);
    EXPECT_EQ(proxy.Requests().size(), 2u);
    EXPECT_EQ(socks.ConnectRequests().size(), 1u);
    EXPECT_EQ(envProxy.Connections(), 0);
}

TEST_F(InternetTest, NoExchangeOutlastsTheOverallLimit) {
    // A byte every 200 ms never trips the stall watch, yet the 40 of them would take 8 s: the
    // exchange ends at its limit, the client hanging up, and the request fails with nothing
    // kept of the part that arrived.
    SetTimeouts({.connect = std::chrono::milliseconds(2000),
                 .stall = std::chrono::seconds(4),
                 .total = std::chrono::milliseconds(1500)});
    // The headers announce 40 bytes, which then trickle one every 200 ms, well inside the 4 s
    // stall limit.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n";
    TestServer server(TestServer::Always({.bytes = head,
                                          .trickle = std::string(40, 'd'),
                                          .trickleEvery = std::chrono::milliseconds(200)}));
    const Exchange ex = Exchanged(server.port(), {});
    // The header block that did arrive is not kept either.
    EXPECT_FALSE(ex.sent);
    EXPECT_EQ(ex.headers, "");
    EXPECT_EQ(ex.body, "");
    ASSERT_TRUE(server.AwaitClosed());
    EXPECT_EQ(server.Endings(), std::vector{TestServer::EndedBy::kClient});
}

// A body up to the limit arrives whole; one byte more ends the transfer there (the server
// sees the client hang up before its answer is out) and fails the request with nothing kept.
TEST_F(InternetTest, BodiesPastTheLimitFailTheRequest) {
    const std::string atLimit(kMaxBodyBytes, 'b');
    const std::string pastLimit(kMaxBodyBytes + 1, 'b');
    struct Case {
        const char* name;
        // A reference to atLimit or pastLimit, which outlive the loop, so the large strings are
        // not copied per row.
        const std::string& body;
        bool chunked;
        bool arrives;
    } cases[] = {
        {"at the limit", atLimit, false, true},
        {"past it, announced", pastLimit, false, false},
        {"past it, chunked", pastLimit, true, false},
    };
    // The announced row sends a Content-Length over the limit. The chunked row gives no length up
    // front, so the limit can only be met while counting bytes as they arrive.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server(TestServer::Always(HttpReply(200, {}, c.body, c.chunked)));
        Exchange ex = Exchanged(server.port(), {});
        EXPECT_EQ(ex.sent, c.arrives);
        // A body within the limit arrives whole; past it, nothing of the body is kept and the
        // headers are empty too.
        EXPECT_EQ(ex.body.size(), c.arrives ? c.body.size() : 0u);
        EXPECT_EQ(ex.headers.empty(), !c.arrives);
        if (!c.arrives) {
            ASSERT_TRUE(server.AwaitClosed());
            EXPECT_EQ(server.Endings(), std::vector{TestServer::EndedBy::kClient});
        }
    }
}

// A header block the client library refuses for its size (about 300 KB) is a failed request,
// not a cut block handed on as the answer's.
TEST_F(InternetTest, HeaderBlockPastTheLibrarysLimitFailsCleanly) {
    // 1000 lines make a block of about 109 KB, above the 100,000 checked below and under the
    // library's limit; 4000 make about 440 KB. Each line is 13 bytes of "Set-Cookie: c", up to
    // four digits, "=", 90 v's and CR LF.
    for (const auto& [cookies, arrives] : {std::pair{1000, true}, {4000, false}}) {
        SCOPED_TRACE(cookies);
        std::vector<std::string> lines;
        for (int i = 0; i < cookies; ++i) {
            lines.push_back("Set-Cookie: c" + std::to_string(i) + "=" + std::string(90, 'v'));
        }
        TestServer server(TestServer::Always(HttpReply(200, lines, "ok")));
        const Exchange ex = Exchanged(server.port(), {});
        EXPECT_EQ(ex.sent, arrives);
        EXPECT_EQ(ex.body, arrives ? "ok" : "");
        EXPECT_EQ(ex.headers.size() > 100'000, arrives);
        EXPECT_EQ(ex.headers.empty(), !arrives);
    }
}

// Another thread ends a request stuck on a silent or trickling server at once: Send fails
// and the server sees the connection closed long before any time-out would act. Once
// cancelled, a request under the scope never connects.
TEST_F(InternetTest, CancellationEndsTheTransferAtOnce) {
    // Both limits are 30 s and the bound checked below is 10 s, so only Cancel can end the
    // exchange in time.
    SetTimeouts({.connect = std::chrono::seconds(30), .stall = std::chrono::seconds(30)});
    const Reply trickle = {.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n",
                           .trickle = std::string(100, 'd'),
                           .trickleEvery = std::chrono::seconds(1)};
    for (const Reply& reply : {Reply{.silent = true}, trickle}) {
        SCOPED_TRACE(reply.silent ? "silent" : "trickle");
        TestServer server(TestServer::Always(reply));
        Cancellation cancellation;
        std::optional<Exchange> ex;
        const auto start = std::chrono::steady_clock::now();
        // The scope ties the sender thread's requests to cancellation.
        std::thread sender([&] {
            CancellationScope scope(cancellation);
            ex = Exchanged(server.port(), {});
        });
        // Waits up to 10 s for the request to reach the server, then 300 ms more, so that the
        // client is inside its wait for the answer when Cancel comes.
        while (server.Requests().empty() &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancellation.Cancel();
        sender.join();
        // Well under the 30 s limits: Cancel, not a time-out, ended the exchange.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        // ex holds a value once the sender thread has run Exchanged to its end.
        ASSERT_TRUE(ex);
        EXPECT_FALSE(ex->sent);
        EXPECT_EQ(ex->headers, "");
        EXPECT_EQ(ex->body, "");
        ASSERT_TRUE(server.AwaitClosed(std::chrono::seconds(5)));
        EXPECT_EQ(server.Endings(), std::vector{TestServer::EndedBy::kClient});

        // A new scope on the main thread with the object already cancelled: the request fails, and
        // the connection count stays at the first exchange's one.
        CancellationScope scope(cancellation);
        EXPECT_FALSE(Exchanged(server.port(), {}).sent);
        EXPECT_EQ(server.Connections(), 1);
    }
}

TEST_F(InternetTest, BadTargetsGiveNoHandle) {
    auto session = Session::Open("a", AccessType::kDirect);
    EXPECT_EQ(session->Agent(), "a");
    // Hosts refused: empty, with a space, with user info, with a path, and with high bytes.
    for (const char* host : {"", "a b", "user@host", "h/x", "\xC4\xE3"}) {
        EXPECT_EQ(session->Connect(host, 80), nullptr) << host;
    }
    // -1 and 65536 fall outside 0 to 65535. 0 is accepted and is the scheme's default, as the next
    // test shows.
    EXPECT_EQ(session->Connect("h", -1), nullptr);
    EXPECT_EQ(session->Connect("h", 65536), nullptr);
    auto connection = session->Connect("h", 0);
    ASSERT_NE(connection, nullptr);
    // Verbs refused: empty, one with a space and a path, and one with CR LF inside.
    for (const char* verb : {"", "GET /x", "GE\r\nT"}) {
        EXPECT_EQ(connection->OpenRequest(verb, "/", "HTTP/1.1", 0), nullptr) << verb;
    }
}

TEST_F(InternetTest, PortZeroMeansTheSchemesDefault) {
    // Nothing listens on 80 here, or something does: either way the request must not go to
    // port 0, which the client library would reject before connecting.
    TestServer proxy(TestServer::Always(HttpReply(200, {}, "p")));
    // The target is a .invalid name, which never resolves, so only the proxy can answer.
    auto viaProxy =
        Session::Open("a", AccessType::kProxy, "127.0.0.1:" + std::to_string(proxy.port()));
    auto request = viaProxy->Connect("example.invalid", 0)
                       ->OpenRequest("GET", "/", "HTTP/1.1", kFlagNoCookies);
    EXPECT_TRUE(request->Send("", ""));
    // With port 0 neither the URL nor Host names a port, and the session agent "a" is the agent
    // line.
    EXPECT_EQ(
        proxy.Requests().at(0),
        "GET http://example.invalid/ HTTP/1.1\r\nHost: example.invalid\r\nUser-Agent: a\r\n\r\n");
}

// One entry point of the client library failing at a time: every failure the layer guards
// ends the request cleanly (no request half-sent, nothing kept, reason kOther), or, for the URL
// parser that reads a redirect target, delivers the 3xx itself.
TEST_F(InternetTest, AFailingLibraryEntryPointFailsCleanly) {
    struct Case {
        const char* name;
        // fail changes one entry of a copy of the library table. opens, sent, body and requests
        // give the outcome expected at each step.
        void (*fail)(curl::Api&);
        bool opens;  // OpenRequest gives a request
        bool sent;   // Send's result
        std::string body;
        std::size_t requests;  // that reach the server
    } cases[] = {
        {"easy_init", [](curl::Api& a) { a.easy_init = []() -> CURL* { return nullptr; }; }, false,
         false, "", 0},
        {"multi_init", [](curl::Api& a) { a.multi_init = []() -> CURLM* { return nullptr; }; },
         false, false, "", 0},
        {"slist_append",
         [](curl::Api& a) {
             a.slist_append = [](curl_slist*, const char*) -> curl_slist* { return nullptr; };
         },
         true, false, "", 0},
        {"multi_add_handle",
         [](curl::Api& a) { a.multi_add_handle = [](CURLM*, CURL*) { return CURLM_BAD_HANDLE; }; },
         true, false, "", 0},
        {"multi_perform",
         [](curl::Api& a) { a.multi_perform = [](CURLM*, int*) { return CURLM_INTERNAL_ERROR; }; },
         true, false, "", 0},
        {"url (redirect target)", [](curl::Api& a) { a.url = []() -> CURLU* { return nullptr; }; },
         true, true, "moved", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server([](const std::string& request) {
            return request.rfind("GET /final", 0) == 0
                       ? HttpReply(200, {}, "final")
                       : HttpReply(302, {"Location: /final"}, "moved");
        });
        auto session = Session::Open("T/1", AccessType::kDirect);
        ASSERT_NE(session, nullptr);
        auto connection = session->Connect("127.0.0.1", server.port());
        // A copy of the real table, in which each row replaces one entry.
        curl::Api failing = curl::Library();
        c.fail(failing);
        // Restore puts the real table back even when an ASSERT below returns early, so no later
        // test runs on a failing entry point.
        struct Restore {
            ~Restore() { curl::testing::SetApi(nullptr); }
        } restore;
        // The failing table goes in after Session::Open and Connect, so only OpenRequest and what
        // follows meet the failure.
        curl::testing::SetApi(&failing);
        auto request = connection->OpenRequest("GET", "/", "HTTP/1.1", kFlagNoCookies);
        // easy_init and multi_init fail in OpenRequest; the other rows fail only once Send runs.
        ASSERT_EQ(request != nullptr, c.opens);
        if (!request) {
            EXPECT_EQ(LastFailure(), Failure::kOther);
        } else {
            EXPECT_EQ(request->Send("X-A: 1", ""), c.sent);
            // Every failure reports kOther. The url row reports kNone, because it still delivers
            // the 302.
            EXPECT_EQ(LastFailure(), c.sent ? Failure::kNone : Failure::kOther);
            // For the url row the body is "moved": with the redirect target unreadable, the 302
            // itself is the answer, and the server sees one request.
            std::string body = request->TakeBody();
            EXPECT_EQ(body, c.body);
            EXPECT_EQ(request->RawHeaders().empty(), !c.sent);
            // The request is destroyed while the failing table is still in place, so its clean-up
            // also runs through that table.
            request.reset();
        }
        curl::testing::SetApi(nullptr);
        EXPECT_EQ(server.Requests().size(), c.requests);
    }
    // The real entry points again: the same request goes through.
    TestServer server(TestServer::Always(HttpReply(200, {}, "ok")));
    EXPECT_EQ(Exchanged(server.port(), {}).body, "ok");
}

}  // namespace
}  // namespace qelvo::platform::internet
