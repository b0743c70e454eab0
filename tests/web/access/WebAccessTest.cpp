// WebAccess on the wire: real servers, proxies and certificates on 127.0.0.1.

// Calls name only the arguments they give.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include "web/WebAccess.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/internet/Internet.h"
#include "platform/internet/InternetTesting.h"
#include "tests/support/Loopback.h"
#include "tests/support/ProxyProcesses.h"
#include "tests/support/SocksRecorder.h"
#include "tests/support/TestPki.h"
#include "tests/support/TestServer.h"
#include "tests/support/Wine.h"

namespace qelvo {
namespace {

namespace net = platform::internet;
using netfix::HttpReply;
using netfix::Reply;
using netfix::TestServer;

// The arguments of one call; an absent in/out optional is an argument not supplied.
struct Args {
    std::optional<int> method;
    std::optional<Text> bodyText;
    std::optional<Text> cookies;
    std::optional<Text> headers;
    std::optional<bool> noRedirect;
    std::optional<Bytes> bodyBytes;
    std::optional<Text> proxy;
    std::optional<bool> merge;
    std::optional<bool> complete;
    std::optional<bool> normalize;
    std::optional<bool> socks;
    Text responseCookies = "untouched";
    Text responseHeaders = "untouched";
};

struct Outcome {
    Bytes body;
    std::optional<Text> cookies;
    Text responseCookies;
    Text responseHeaders;
    std::optional<Bytes> bodyBytes;
};

Outcome Call(const std::string& url, Args a) {
    Outcome o;
    o.cookies = a.cookies;
    o.bodyBytes = a.bodyBytes;
    o.responseCookies = a.responseCookies;
    o.responseHeaders = a.responseHeaders;
    o.body = WebAccess(Text(url), a.method, a.bodyText, o.cookies ? &*o.cookies : nullptr,
                       &o.responseCookies, a.headers, &o.responseHeaders, a.noRedirect,
                       o.bodyBytes ? &*o.bodyBytes : nullptr, a.proxy, a.merge, a.complete,
                       a.normalize, a.socks);
    return o;
}

const std::string kAgentLine = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)\r\n";

std::string Defaults(const std::string& url) {
    return "Accept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn\r\n";
}

// The Schannel build of the client library checks the names of a certificate validated through
// a CA file as DNS names only, and the test servers are reached by address.
constexpr const char* kWineTlsByAddress =
    "Schannel matches a CA-file certificate by DNS names only; the test servers are reached as "
    "127.0.0.1";

class WebAccessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        net::testing::SetTimeouts({std::chrono::milliseconds(2000), std::chrono::seconds(1)});
        net::testing::SetCaFile(netfix::TestPki::Get().caFile);
        net::testing::ClearCookieStore();
    }
    void TearDown() override {
        net::testing::SetTimeouts(net::Timeouts{});
        net::testing::SetCaFile("");
    }
};

// One row = one call and the exact request that must arrive. In `expected`, {HOST} is the
// Host line, {UA} the default User-Agent line and {URL} the URL called.
struct WireRow {
    const char* name;
    std::string path;
    Args args;
    std::string expected;
};

TEST_F(WebAccessTest, EachCallSendsExactlyTheComposedRequest) {
    const std::vector<WireRow> rows = {
        {"GET with every default",
         "/p/Q?x=1",
         {},
         "GET /p/Q?x=1 HTTP/1.1\r\n{HOST}{UA}Accept: */*\r\nReferer: {URL}\r\n"
         "Accept-Language: zh-cn\r\n\r\n"},
        {"method 8 is a GET without body",
         "/",
         {.method = 8, .bodyText = "x"},
         "GET / HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}\r\n"},
        {"method -1 is a GET", "/", {.method = -1}, "GET / HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}\r\n"},
        {"POST composes agent, defaults, content type and cookie",
         "/",
         {.method = 1, .bodyText = "k=v", .cookies = "a=1", .headers = "User-Agent: A"},
         "POST / HTTP/1.1\r\n{HOST}User-Agent: A\r\n{DEFAULTS}"
         "Content-Type: application/x-www-form-urlencoded\r\nCookie: a=1\r\n"
         "Content-Length: 3\r\n\r\nk=v"},
        {"POST sends bodyBytes, not bodyText",
         "/",
         {.method = 1, .bodyText = "text", .bodyBytes = Bytes(std::string("b\0y", 3))},
         "POST / HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}"
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\nb" +
             std::string(1, '\0') + "y"},
        {"POST with an empty body",
         "/",
         {.method = 1},
         "POST / HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}"
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n\r\n"},
        {"HEAD", "/h", {.method = 2}, "HEAD /h HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}\r\n"},
        {"HEAD with a body sends it",
         "/h",
         {.method = 2, .bodyText = "hb"},
         "HEAD /h HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}Content-Length: 2\r\n\r\nhb"},
        {"PUT with a body has no default content type",
         "/",
         {.method = 3, .bodyText = "abc"},
         "PUT / HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}Content-Length: 3\r\n\r\nabc"},
        {"DELETE with a body",
         "/",
         {.method = 5, .bodyText = "d"},
         "DELETE / HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}Content-Length: 1\r\n\r\nd"},
        {"OPTIONS", "/o", {.method = 4}, "OPTIONS /o HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}\r\n"},
        {"OPTIONS with a body",
         "/o",
         {.method = 4, .bodyText = "q"},
         "OPTIONS /o HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}Content-Length: 1\r\n\r\nq"},
        {"CONNECT", "/c", {.method = 7}, "CONNECT /c HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}\r\n"},
        {"an empty proxy goes direct, SOCKS or not",
         "/d",
         {.proxy = "", .socks = true},
         "GET /d HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}\r\n"},
        {"TRACE without a body",
         "/",
         {.method = 6},
         "TRACE / HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}\r\n"},
        {"cookies given empty: no Cookie line",
         "/",
         {.cookies = ""},
         "GET / HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}\r\n"},
        {"cookie text already a line",
         "/",
         {.cookies = "Cookie: a=1"},
         "GET / HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}Cookie: a=1\r\n\r\n"},
        {"cookie text with a trailing line break",
         "/",
         {.cookies = "a=1; b=2\r\n"},
         "GET / HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}Cookie: a=1; b=2\r\n\r\n"},
        {"CR LF inside the cookie text never ends the header block",
         "/",
         {.cookies = "a=1\r\n\r\nGET /evil HTTP/1.1\r\nX-B: 1"},
         "GET / HTTP/1.1\r\n{HOST}{UA}{DEFAULTS}Cookie: a=1\r\nX-B: 1\r\n\r\n"},
        {"no completion: the leading line break is dropped",
         "/",
         {.cookies = "a=1", .complete = false},
         "GET / HTTP/1.1\r\n{HOST}{UA}Cookie: a=1\r\n\r\n"},
        {"names capitalised, present defaults not repeated",
         "/",
         {.headers = "accept-language: en\r\nx-my-h: 1\r\nno colon"},
         "GET / HTTP/1.1\r\n{HOST}{UA}Accept-Language: en\r\nX-My-H: 1\r\nAccept: */*\r\n"
         "Referer: {URL}\r\n\r\n"},
        // Exactly one User-Agent line, whatever the header text holds.
        {"an agent found across a line break goes out up to it",
         "/",
         {.headers = "Accept: */*\r\nX-User-Agent: "},
         "GET / HTTP/1.1\r\n{HOST}User-Agent: */*\r\nAccept: */*\r\nX-User-Agent:\r\n"
         "Referer: {URL}\r\nAccept-Language: zh-cn\r\n\r\n"},
        {"an empty agent still makes a line",
         "/",
         {.headers = "X-User-Agent:", .complete = false},
         "GET / HTTP/1.1\r\n{HOST}User-Agent:\r\nX-User-Agent:\r\n\r\n"},
        {"a second agent line is not sent",
         "/",
         {.headers = "user-agent: A\r\nUser-Agent: B", .complete = false},
         "GET / HTTP/1.1\r\n{HOST}User-Agent: A\r\n\r\n"},
        {"names kept as written without normalisation",
         "/",
         {.headers = "user-agent: A\r\naccept: x/y", .normalize = false},
         "GET / HTTP/1.1\r\n{HOST}user-agent: A\r\naccept: x/y\r\nReferer: {URL}\r\n"
         "Accept-Language: zh-cn\r\n\r\n"},
    };
    for (const WireRow& row : rows) {
        SCOPED_TRACE(row.name);
        TestServer server(TestServer::Always(HttpReply(200, {}, "ok")));
        const std::string url = server.Url(row.path);
        const Outcome o = Call(url, row.args);
        EXPECT_EQ(o.body.str(), row.args.method == 2 ? "" : "ok");
        const std::string expected =
            netfix::ExpandPlaceholders(row.expected, {{"{HOST}", server.HostLine()},
                                                      {"{UA}", kAgentLine},
                                                      {"{DEFAULTS}", Defaults(url)},
                                                      {"{URL}", url}});
        // All the bytes that arrived, so that any sent after the request would show.
        ASSERT_TRUE(server.AwaitClosed());
        EXPECT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Received(), expected);
    }
}

TEST_F(WebAccessTest, BodyArgumentsFollowTheMethod) {
    TestServer server(TestServer::Always(HttpReply(200, {}, "ok")));
    // A GET leaves bodyBytes as it was; a POST with empty bodyBytes hands back bodyText's bytes.
    const Outcome get = Call(server.Url(), {.bodyText = "1234567", .bodyBytes = Bytes()});
    EXPECT_EQ(get.bodyBytes->str(), "");
    const Outcome post =
        Call(server.Url(), {.method = 1, .bodyText = "1234567", .bodyBytes = Bytes()});
    EXPECT_EQ(post.bodyBytes->str(), "1234567");
    const Outcome both = Call(
        server.Url(), {.method = 1, .bodyText = "text", .bodyBytes = Bytes(std::string("raw"))});
    EXPECT_EQ(both.bodyBytes->str(), "raw");
    EXPECT_EQ(server.Requests().at(1).substr(server.Requests().at(1).size() - 7), "1234567");
}

TEST_F(WebAccessTest, ResponseCookiesAreCollectedAndMerged) {
    TestServer server([](const std::string& request) {
        if (request.find("GET /set ") == 0) {
            return HttpReply(
                200,
                {"Set-Cookie: b=3; path=/; HttpOnly", "set-cookie: x=1", "Set-Cookie: c=deleted"},
                "ok");
        }
        if (request.find("GET /jar ") == 0) {
            return HttpReply(200, {"Set-Cookie: jar=1; path=/"}, "ok");
        }
        return HttpReply(200, {}, "ok");
    });
    const std::string url = server.Url("/set");
    struct Row {
        const char* name;
        Args args;
        std::optional<Text> cookies;
        Text responseCookies;
    };
    const std::vector<Row> rows = {
        {"merged into the given cookies",
         {.cookies = "a=1; b=2; c=1"},
         Text("b=3; a=1"),
         "b=3; a=1"},
        {"merge off", {.cookies = "a=1; b=2", .merge = false}, Text("a=1; b=2"), "b=3; c=deleted"},
        {"cookies absent: the response's alone", {}, std::nullopt, "b=3; c=deleted"},
        {"cookies given empty: merged all the same", {.cookies = ""}, Text("b=3"), "b=3"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome o = Call(url, row.args);
        EXPECT_EQ(o.cookies, row.cookies);
        EXPECT_EQ(o.responseCookies, row.responseCookies);
    }

    // Without cookies the process store keeps and sends them; with cookies it stays out.
    net::testing::ClearCookieStore();
    const Outcome fill = Call(server.Url("/jar"), {});
    EXPECT_EQ(fill.responseCookies, "jar=1");
    Call(server.Url("/again"), {.complete = false});
    Call(server.Url("/given"), {.cookies = "", .complete = false});
    const auto requests = server.Requests();
    EXPECT_EQ(requests.at(requests.size() - 2), "GET /again HTTP/1.1\r\n" + server.HostLine() +
                                                    "Cookie: jar=1\r\n" + kAgentLine + "\r\n");
    EXPECT_EQ(requests.back(), "GET /given HTTP/1.1\r\n" + server.HostLine() + kAgentLine + "\r\n");
}

TEST_F(WebAccessTest, LargeHeaderBlockGivesEveryCookie) {
    std::vector<std::string> lines;
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        const std::string cookie = "k" + std::to_string(i) + "=" + std::string(270, 'a' + i % 26);
        lines.push_back("Set-Cookie: " + cookie + "; path=/; HttpOnly");
        expected += (i ? "; " : "") + cookie;
    }
    ASSERT_GE(lines.back().size(), 300u);
    TestServer server(TestServer::Always(HttpReply(200, lines, "ok")));
    const Outcome o = Call(server.Url(), {.cookies = "s=1"});
    EXPECT_EQ(o.responseCookies.str(), expected + "; s=1");
    EXPECT_GT(o.responseHeaders.size(), 12000u);
    EXPECT_EQ(o.responseHeaders.str().substr(o.responseHeaders.size() - 4), "\r\n\r\n");
}

TEST_F(WebAccessTest, RedirectsKeepCookiesOnTheirHost) {
    TestServer other(TestServer::Always(HttpReply(200, {"Set-Cookie: o=9"}, "other host")));
    const std::string otherUrl = "http://localhost:" + std::to_string(other.port()) + "/o";
    TestServer server([&](const std::string& request) {
        if (request.find("GET /final ") == 0) {
            return HttpReply(200, {"Set-Cookie: f=2"}, "done");
        }
        const std::string target = request.find("GET /away ") == 0 ? otherUrl : "/final";
        return HttpReply(302, {"Location: " + target, "Set-Cookie: r=1"}, "moved");
    });
    {
        SCOPED_TRACE("same host: followed, final response delivered");
        const std::string url = server.Url("/start");
        const Outcome o = Call(url, {.cookies = "a=1", .complete = false});
        EXPECT_EQ(o.body.str(), "done");
        EXPECT_EQ(o.responseHeaders,
                  "HTTP/1.1 200 Canned\r\nSet-Cookie: f=2\r\nContent-Length: 4\r\n\r\n");
        EXPECT_EQ(o.responseCookies, "f=2; a=1");
        EXPECT_EQ(server.Requests().at(1), "GET /final HTTP/1.1\r\n" + server.HostLine() +
                                               kAgentLine + "Cookie: a=1\r\n\r\n");
    }
    {
        SCOPED_TRACE("another host never gets the Cookie line");
        const std::string url = server.Url("/away");
        const Outcome o = Call(url, {.cookies = "a=1"});
        EXPECT_EQ(o.body.str(), "other host");
        EXPECT_EQ(o.responseCookies, "o=9; a=1");
        ASSERT_EQ(other.Requests().size(), 1u);
        EXPECT_EQ(other.Requests()[0],
                  "GET /o HTTP/1.1\r\nHost: localhost:" + std::to_string(other.port()) + "\r\n" +
                      kAgentLine + Defaults(url) + "\r\n");
    }
    {
        SCOPED_TRACE("noRedirect: the 3xx with its Location and Set-Cookie");
        const Outcome o = Call(server.Url("/start"), {.cookies = "a=1", .noRedirect = true});
        EXPECT_EQ(o.body.str(), "moved");
        EXPECT_NE(o.responseHeaders.str().find("\r\nLocation: /final\r\n"), std::string::npos);
        EXPECT_EQ(o.responseCookies, "r=1; a=1");
    }
}

TEST_F(WebAccessTest, RedirectsAcrossSchemesAreFollowed) {
    if (RunningUnderWine())
        GTEST_SKIP() << kWineTlsByAddress;
    // "GET /go?<url>" is sent on to <url>; anything else is the final answer.
    const TestServer::Handler handler = [](const std::string& request) {
        if (request.rfind("GET /go?", 0) == 0) {
            const std::size_t end = request.find(' ', 8);
            return HttpReply(302, {"Location: " + request.substr(8, end - 8), "Set-Cookie: r=1"},
                             "moved");
        }
        return HttpReply(200, {"Set-Cookie: f=2"}, "done");
    };
    struct Row {
        const char* name;
        bool fromTls;
        std::string cookieThere;  // the Cookie line of the followed request
    };
    const std::vector<Row> rows = {
        {"HTTPS to HTTP: the Cookie line stays behind", true, ""},
        {"HTTP to HTTPS on the same host: the Cookie line goes along", false, "Cookie: a=1\r\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestServer plain(handler);
        TestServer tls(netfix::TestPki::Get().good, handler);
        const TestServer& from = row.fromTls ? tls : plain;
        const TestServer& to = row.fromTls ? plain : tls;
        const std::string url = from.Url("/go?" + to.Url("/final"));
        const Outcome o = Call(url, {.cookies = "a=1"});
        EXPECT_EQ(o.body.str(), "done");
        EXPECT_EQ(o.responseHeaders,
                  "HTTP/1.1 200 Canned\r\nSet-Cookie: f=2\r\nContent-Length: 4\r\n\r\n");
        EXPECT_EQ(o.responseCookies, "f=2; a=1");
        const std::string first = "GET /go?" + to.Url("/final") + " HTTP/1.1\r\n" +
                                  from.HostLine() + kAgentLine + Defaults(url) +
                                  "Cookie: a=1\r\n\r\n";
        const std::string followed = "GET /final HTTP/1.1\r\n" + to.HostLine() + kAgentLine +
                                     Defaults(url) + row.cookieThere + "\r\n";
        // All the bytes that arrived, so that any sent after a request would show.
        ASSERT_TRUE(from.AwaitClosed());
        ASSERT_TRUE(to.AwaitClosed());
        EXPECT_EQ(from.Received(), first);
        EXPECT_EQ(to.Received(), followed);
    }
}

TEST_F(WebAccessTest, RealProxiesCarryTheRequest) {
    if (RunningUnderWine())
        GTEST_SKIP() << kWineTlsByAddress;
    netfix::Tinyproxy tinyproxy;
    netfix::Microsocks microsocks;
    TestServer plain(TestServer::Always(HttpReply(200, {}, "plain")));
    TestServer tls(netfix::TestPki::Get().good, TestServer::Always(HttpReply(200, {}, "tls")));
    struct Row {
        const char* name;
        TestServer* server;
        std::string host;
        Text proxy;
        bool socks;
        bool exact;  // the proxy passes the bytes through unchanged (tunnel or SOCKS)
    };
    const std::vector<Row> rows = {
        {"HTTP through tinyproxy", &plain, "127.0.0.1", Text(tinyproxy.Address()), false, false},
        {"HTTPS through tinyproxy with CONNECT", &tls, "127.0.0.1", Text(tinyproxy.Address()),
         false, true},
        {"HTTP through SOCKS, name resolved by the proxy", &plain, "localhost",
         Text(microsocks.Address()), true, true},
        {"HTTPS through SOCKS", &tls, "localhost", Text(microsocks.Address()), true, true},
    };
    // The same calls through a proxy that is not there get no answer: the proxy is on the path.
    const netfix::ClosedPort closedPort;
    const Text closed = Text(closedPort.Address());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::size_t before = row.server->Requests().size();
        std::string url = row.server->Url("/via");
        url.replace(url.find("127.0.0.1"), 9, row.host);
        const Outcome none = Call(url, {.cookies = "a=1", .proxy = closed, .socks = row.socks});
        EXPECT_EQ(none.body.str(), "");
        EXPECT_EQ(none.responseHeaders, "");
        ASSERT_EQ(row.server->Requests().size(), before);
        const Outcome o = Call(url, {.cookies = "a=1", .proxy = row.proxy, .socks = row.socks});
        EXPECT_EQ(o.body.str(), row.server == &plain ? "plain" : "tls");
        const auto requests = row.server->Requests();
        ASSERT_EQ(requests.size(), before + 1);
        const std::string host =
            "Host: " + row.host + ":" + std::to_string(row.server->port()) + "\r\n";
        const std::string expected =
            "GET /via HTTP/1.1\r\n" + host + kAgentLine + Defaults(url) + "Cookie: a=1\r\n\r\n";
        if (row.exact) {
            EXPECT_EQ(requests.back(), expected);
        } else {
            // tinyproxy rewrites the connection headers and adds its Via line.
            EXPECT_EQ(requests.back().rfind("GET /via HTTP/1.1\r\n", 0), 0u) << requests.back();
            EXPECT_NE(requests.back().find(" (tinyproxy/"), std::string::npos) << requests.back();
            EXPECT_NE(requests.back().find("\r\nCookie: a=1\r\n"), std::string::npos);
        }
    }
}

TEST_F(WebAccessTest, ProxiesSeeOnlyWhatTheirRouteNeeds) {
    TestServer plain(TestServer::Always(HttpReply(200, {}, "plain")));
    TestServer tls(netfix::TestPki::Get().good, TestServer::Always(HttpReply(200, {}, "tls")));
    {
        SCOPED_TRACE("HTTPS: a CONNECT with the target and Host alone");
        TestServer proxy(TestServer::Always(
            {.bytes = "HTTP/1.1 403 No\r\nContent-Length: 0\r\n\r\n", .closeAfter = true}));
        const Outcome o =
            Call(tls.Url("/x"),
                 {.cookies = "a=1", .proxy = Text("127.0.0.1:" + std::to_string(proxy.port()))});
        EXPECT_EQ(o.body.str(), "");
        const std::string target = "127.0.0.1:" + std::to_string(tls.port());
        EXPECT_EQ(proxy.Received(),
                  "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n\r\n");
    }
    for (TestServer* server : {&plain, &tls}) {
        SCOPED_TRACE("SOCKS: the proxy is given the host name to resolve");
        netfix::SocksRecorder socks;
        std::string url = server->Url("/x");
        url.replace(url.find("127.0.0.1"), 9, "localhost");
        EXPECT_EQ(Call(url, {.proxy = Text(socks.Address()), .socks = true}).body.str(), "");
        const int port = server->port();
        EXPECT_EQ(socks.ConnectRequests(),
                  std::vector<std::string>{std::string("\x05\x01\x00\x03\x09localhost", 14) +
                                           static_cast<char>(port >> 8) +
                                           static_cast<char>(port & 0xFF)});
    }
    EXPECT_EQ(plain.Connections(), 0);
    EXPECT_EQ(tls.Connections(), 0);
}

TEST_F(WebAccessTest, OnlyValidCertificatesGetTheRequest) {
    if (RunningUnderWine())
        GTEST_SKIP() << kWineTlsByAddress;
    const auto& pki = netfix::TestPki::Get();
    {
        SCOPED_TRACE("trusted through the test CA; capital scheme counts as secure");
        TestServer server(pki.good, TestServer::Always(HttpReply(200, {}, "secret")));
        std::string url = server.Url("/X");
        url.replace(0, 5, "HTTPS");
        const Outcome o = Call(url, {.cookies = "s=1"});
        EXPECT_EQ(o.body.str(), "secret");
        EXPECT_NE(server.Requests().at(0).find("\r\nCookie: s=1\r\n"), std::string::npos);
    }
    struct Row {
        const char* name;
        const netfix::TlsIdentity* identity;
    };
    for (const Row& row : {Row{"other CA", &pki.otherCa}, Row{"expired", &pki.expired},
                           Row{"other host name", &pki.wrongHost}}) {
        SCOPED_TRACE(row.name);
        TestServer server(*row.identity, TestServer::Always(HttpReply(200, {}, "secret")));
        const Outcome o = Call(server.Url(), {.cookies = "s=1"});
        EXPECT_EQ(o.body.str(), "");
        EXPECT_GE(server.Connections(), 1);  // the client did connect and shake hands
        EXPECT_EQ(server.Received(), "");    // not a byte of the request, Cookie line included
        EXPECT_EQ(o.responseHeaders, "");
        EXPECT_EQ(o.cookies, Text("s=1"));
    }
}

TEST_F(WebAccessTest, NoAnswerGivesEmptyBytes) {
    TestServer silent(TestServer::Always({.silent = true}));
    const Outcome quiet = Call(silent.Url(), {.cookies = "a=1"});
    EXPECT_EQ(quiet.body.str(), "");
    EXPECT_EQ(quiet.responseHeaders, "");
    EXPECT_EQ(quiet.responseCookies, "a=1");  // the merge still runs
    // The server would have closed at the end of its lifetime: the call gave up before.
    ASSERT_TRUE(silent.AwaitClosed());
    EXPECT_EQ(silent.Endings(), std::vector{TestServer::EndedBy::kClient});

    // An interim block alone is no answer either: its cookie is not collected.
    TestServer interim(TestServer::Always(
        {.bytes = "HTTP/1.1 100 Continue\r\nSet-Cookie: i=1\r\n\r\n", .closeAfter = true}));
    const Outcome early = Call(interim.Url(), {.cookies = "a=1"});
    EXPECT_EQ(early.body.str(), "");
    EXPECT_EQ(early.responseHeaders, "");
    EXPECT_EQ(early.responseCookies, "a=1");
    EXPECT_EQ(early.cookies, Text("a=1"));

    std::string refusedUrl;
    {
        TestServer gone(TestServer::Always({}));
        refusedUrl = gone.Url();
    }
    EXPECT_EQ(Call(refusedUrl, {}).body.str(), "");

    // No session or connection: no in/out argument is touched, not even by the merge.
    for (const Args& args :
         {Args{.cookies = "a=1; a=1", .proxy = "bad/proxy"}, Args{.cookies = "a=1; a=1"}}) {
        const Outcome o = Call(args.proxy ? refusedUrl : "http://a b/", args);
        EXPECT_EQ(o.body.str(), "");
        EXPECT_EQ(o.cookies, Text("a=1; a=1"));
        EXPECT_EQ(o.responseCookies, "untouched");
        EXPECT_EQ(o.responseHeaders, "untouched");
    }
}

// Each cause of a failed call, told apart; a call that brings an answer, even an empty one,
// failed for no reason at all.
TEST_F(WebAccessTest, AFailedCallKeepsItsReason) {
    const auto& pki = netfix::TestPki::Get();
    std::vector<std::string> manyCookies;
    for (int i = 0; i < 4000; ++i) {
        manyCookies.push_back("Set-Cookie: c" + std::to_string(i) + "=" + std::string(90, 'v'));
    }
    TestServer answering(TestServer::Always(HttpReply(200, {}, "ok")));
    TestServer empty(TestServer::Always(HttpReply(204)));
    TestServer silent(TestServer::Always({.silent = true}));
    TestServer garbage(TestServer::Always({.bytes = "HELLO\r\n\r\n", .closeAfter = true}));
    TestServer interim(
        TestServer::Always({.bytes = "HTTP/1.1 100 Continue\r\n\r\n", .closeAfter = true}));
    TestServer hugeBody(TestServer::Always(
        HttpReply(200, {}, std::string(net::kMaxBodyBytes + 1, 'b'), /*chunked=*/true)));
    TestServer hugeHeader(TestServer::Always(HttpReply(200, manyCookies, "ok")));
    TestServer otherCa(pki.otherCa, TestServer::Always(HttpReply(200, {}, "secret")));
    const netfix::ClosedPort closed;
    const std::string refused = "http://" + closed.Address() + "/";
    struct Row {
        const char* name;
        std::string url;
        Args args;
        WebFailure reason;
        std::string_view text;
    };
    const std::vector<Row> rows = {
        {"answer", answering.Url(), {}, WebFailure::kNone, ""},
        {"empty answer", empty.Url(), {}, WebFailure::kNone, ""},
        {"host that cannot be", "http://a b/", {}, WebFailure::kInvalidRequest, "invalid request"},
        {"proxy text that cannot be",
         answering.Url(),
         {.proxy = "bad/proxy"},
         WebFailure::kInvalidRequest,
         "invalid request"},
        {"nobody listening", refused, {}, WebFailure::kCouldNotConnect, "could not connect"},
        {"proxy not listening",
         answering.Url(),
         {.proxy = Text(closed.Address())},
         WebFailure::kCouldNotConnect,
         "could not connect"},
        {"certificate of another CA",
         otherCa.Url(),
         {},
         WebFailure::kCertificateRefused,
         "certificate refused"},
        {"silent server", silent.Url(), {}, WebFailure::kTimedOut, "timed out"},
        {"body past 16 MiB", hugeBody.Url(), {}, WebFailure::kAnswerTooLarge, "answer too large"},
        {"header block past the limit",
         hugeHeader.Url(),
         {},
         WebFailure::kAnswerTooLarge,
         "answer too large"},
        {"no status line", garbage.Url(), {}, WebFailure::kMalformedAnswer, "malformed answer"},
        {"interim block alone",
         interim.Url(),
         {},
         WebFailure::kMalformedAnswer,
         "malformed answer"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome o = Call(row.url, row.args);
        EXPECT_EQ(LastWebAccessFailure(), row.reason) << WebFailureText(LastWebAccessFailure());
        EXPECT_EQ(WebFailureText(row.reason), row.text);
        if (row.reason != WebFailure::kNone) {
            EXPECT_EQ(o.body.str(), "");  // the answer stays what it always was
        }
    }

    // Cancelled before it starts; the next call, not cancelled, has no reason of its own.
    net::Cancellation cancellation;
    cancellation.Cancel();
    {
        net::CancellationScope scope(cancellation);
        EXPECT_EQ(Call(answering.Url(), {}).body.str(), "");
        EXPECT_EQ(LastWebAccessFailure(), WebFailure::kCancelled);
        EXPECT_EQ(WebFailureText(WebFailure::kCancelled), "cancelled");
    }
    EXPECT_EQ(Call(answering.Url(), {}).body.str(), "ok");
    EXPECT_EQ(LastWebAccessFailure(), WebFailure::kNone);

    // Each thread keeps its own reason.
    WebFailure elsewhere = WebFailure::kNone;
    std::thread other([&] {
        (void)Call(refused, {});
        elsewhere = LastWebAccessFailure();
    });
    other.join();
    EXPECT_EQ(elsewhere, WebFailure::kCouldNotConnect);
    EXPECT_EQ(LastWebAccessFailure(), WebFailure::kNone);
    EXPECT_EQ(WebFailureText(WebFailure::kOther), "request failed");
}

TEST_F(WebAccessTest, BodiesArriveWhole) {
    std::string zeros("\0a\0\0b", 5);
    std::string big(10 << 20, 'x');
    for (std::size_t i = 0; i < big.size(); i += 4093) {
        big[i] = static_cast<char>(i);
    }
    Reply cut = HttpReply(200, {}, std::string(1000, 'e'));
    cut.bytes.resize(cut.bytes.size() - 600);
    cut.closeAfter = true;
    Reply split = HttpReply(200, {}, std::string(2500, 's'), true);
    split.splitEvery = 333;
    struct Row {
        const char* name;
        Reply reply;
        std::string body;
    };
    const std::vector<Row> rows = {
        {"2500 bytes", HttpReply(200, {}, std::string(2500, 'b')), std::string(2500, 'b')},
        {"2500 bytes chunked in small writes", split, std::string(2500, 's')},
        {"zero bytes inside", HttpReply(200, {}, zeros), zeros},
        {"10 MiB", HttpReply(200, {}, big), big},
        {"empty", HttpReply(204), ""},
        {"ends early: what was read", cut, std::string(400, 'e')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestServer server(TestServer::Always(row.reply));
        const Outcome o = Call(server.Url(), {});
        EXPECT_TRUE(o.body.str() == row.body) << o.body.size();
    }
}

}  // namespace
}  // namespace qelvo
