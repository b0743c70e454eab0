/*
 * Tests the local HTTP simulator SimServer. It serves the task-list and page-view endpoints, keeps
 * a Progress record per account cookie, and also offers control paths, a request log and a
 * command-line executable. Small helpers make each call through a fresh httplib client on the
 * server's loopback port. Connect and RawExchange use plain sockets when a test needs exact bytes
 * or must drop a connection early. The SimTest fixture starts one server before each test. Tests
 * then steer it with scenarios, queued or fixed replies and day or week advances, and read the
 * outcome back through Account, Requests and HangUps.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tools/qelvo-sim/SimServer.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using qelvo::sim::Endpoint;
using qelvo::sim::Options;
using qelvo::sim::Progress;
using qelvo::sim::RecordedRequest;
using qelvo::sim::Reply;
using qelvo::sim::SimServer;

// Only POST reaches this route; a GET of the same path is answered 404.
constexpr const char* kTaskList = "/api/user/active/taskList";
// Only this exact query counts as a page view: a missing, different or extra parameter gets a
// parameter error, and another pageType counts nothing.
constexpr const char* kPageView = "/api/user/active/pv?productCode=v6&pageType=2";

// The answer to the first fetch of a new account.
const std::string kFirstAnswer =
    R"({"code":2000,"message":"success","data":{"dailyApplication":false,"dailyReport1":false,)"
    R"("dailyReport2":false,"dailyReport3":false,"weekLogin":false,"weekReport30":false,)"
    R"("weekTask30":false,"weekTaskAll":false,"loginDays":1,"weekReportPages":0,)"
    R"("dayTaskCount":1,"totalActivePoint":10}})";
// The body both endpoints return for a cookie that names no account.
const std::string kUnknownAnswer = "{\"code\":2001,\"message\":\"未登录或登录已过期\"}";

// A flattened httplib result, so tests can compare status, content type and body as plain values
// even when no answer arrived.
struct Answer {
    int status = 0;  // 0: no answer
    std::string contentType;
    std::string body;
};

// Each helper call gets its own client, so no connection state carries over between requests.
httplib::Client Client(const SimServer& sim) {
    httplib::Client client("127.0.0.1", sim.Port());
    client.set_read_timeout(30, 0);
    return client;
}

// A failed request, such as a refused connection, a connection closed without an answer or a
// timeout, becomes status 0 with empty strings.
Answer ToAnswer(const httplib::Result& result) {
    if (!result) {
        return {};
    }
    return {result->status, result->get_header_value("Content-Type"), result->body};
}

// An empty string sends no Cookie header at all, which is how these tests model a request without
// a cookie.
httplib::Headers CookieHeader(const std::string& cookie) {
    return cookie.empty() ? httplib::Headers{} : httplib::Headers{{"Cookie", cookie}};
}

// POSTs an empty text/plain body, the shape of a task-list fetch.
Answer Fetch(const SimServer& sim, const std::string& cookie) {
    auto client = Client(sim);
    return ToAnswer(client.Post(kTaskList, CookieHeader(cookie), "", "text/plain"));
}

// The target defaults to the one query that counts as a page view.
Answer View(const SimServer& sim, const std::string& cookie, const char* target = kPageView) {
    auto client = Client(sim);
    return ToAnswer(client.Get(target, CookieHeader(cookie)));
}

// The 10 s receive timeout bounds every recv, so a server that never answers or never closes
// cannot block RawExchange forever. A failed connect closes the socket and returns -1.
int Connect(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Used after a stop to prove the listener is really gone, not just idle.
bool CanConnect(int port) {
    const int fd = Connect(port);
    if (fd >= 0) {
        ::close(fd);
    }
    return fd >= 0;
}

// Sends exactly these bytes, keeps its side open, and reads the answer until the server closes.
std::string RawExchange(int port, std::string_view request) {
    const int fd = Connect(port);
    if (fd < 0) {
        return {};
    }
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer;
    char buf[4096];
    // The loop ends on an orderly close (0) or on an error or receive timeout (-1), so the answer
    // holds whatever arrived before then.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
        answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement that contains `from` is not
    // replaced again. For example, Replace("false,false", "false", "true") finds 0, then searches
    // from 4, finds 5, and returns "true,true".
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Each test gets its own server; the ASSERT in SetUp stops the test when the server cannot start.
class SimTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(sim.Start()); }
    // The 60 s lifetime outlasts every test body here. The server stops itself when it runs out,
    // as SimLifetime shows with 200 ms.
    SimServer sim{Options{.lifetime = 60s}};
};

TEST_F(SimTest, EndpointsAnswerAccountProgress) {
    // The first fetch with an unseen session cookie creates the account, so the answer is the
    // new-account progress with one login.
    const Answer first = Fetch(sim, "session=a");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(first.body, kFirstAnswer);

    const Answer view = View(sim, "session=a");
    EXPECT_EQ(view.status, 200);
    EXPECT_EQ(view.body, R"({"code":2000,"message":"success"})");

    // Each target differs from the counted query by a missing, changed or extra parameter.
    for (const char* target : {"/api/user/active/pv", "/api/user/active/pv?productCode=v6",
                               "/api/user/active/pv?productCode=v5&pageType=2",
                               "/api/user/active/pv?productCode=v6&pageType=2&x=1"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(View(sim, "session=a", target).body, R"({"code":4001,"message":"参数错误"})");
    }
    // Only the single valid view above counted, so the page count is 1 and not 5.
    ASSERT_TRUE(sim.Account("session=a"));
    EXPECT_EQ(sim.Account("session=a")->weekReportPages, 1);

    // Wrong methods are unknown routes.
    auto client = Client(sim);
    EXPECT_EQ(ToAnswer(client.Get(kTaskList, CookieHeader("session=a"))).status, 404);
    EXPECT_EQ(ToAnswer(client.Post(kPageView, CookieHeader("session=a"), "", "text/plain")).status,
              404);
}

TEST_F(SimTest, UnknownOrMissingCookieIsNotLoggedIn) {
    // With auto-creation on, these still name no account. The accounts created automatically in
    // this file all carry a lower-case session=value pair; these are empty, another name, an
    // upper-case name and a name without a value.
    for (const std::string cookie : {"", "foo=bar", "SESSION=1", "session"}) {
        SCOPED_TRACE(cookie);
        EXPECT_EQ(Fetch(sim, cookie).body, kUnknownAnswer);
        EXPECT_EQ(View(sim, cookie).body, kUnknownAnswer);
        // Neither endpoint creates an account for these cookies.
        EXPECT_FALSE(sim.Account(cookie));
    }
    // A Cookie line holding only blanks names no account either.
    const std::string answer = RawExchange(
        sim.Port(), "POST /api/user/active/taskList HTTP/1.1\r\nHost: x\r\nCookie:   \r\n\r\n");
    // The raw answer starts with the status line and headers, so only its end is compared.
    EXPECT_TRUE(answer.ends_with(kUnknownAnswer)) << answer;
}

TEST(SimAccounts, WithoutAutoCreateOnlyAddedAccountsAreKnown) {
    // With auto-creation off, a cookie is known only after AddAccount.
    SimServer sim(Options{.lifetime = 60s, .autoCreateAccounts = false});
    ASSERT_TRUE(sim.Start());
    // An added account can start with preset progress.
    sim.AddAccount("uid=7; token=x", Progress{.weekReportPages = 12, .totalActivePoint = 300});
    EXPECT_EQ(Fetch(sim, "session=a").body, kUnknownAnswer);
    const std::string body = Fetch(sim, "uid=7; token=x").body;
    // The day's first fetch adds a login on top of the preset. loginDays becomes 1, dayTaskCount 1
    // and the total 300 + 10 = 310, while the 12 preset pages stay.
    EXPECT_NE(body.find(R"("loginDays":1,"weekReportPages":12,"dayTaskCount":1,)"
                        R"("totalActivePoint":310})"),
              std::string::npos)
        << body;
}

// A service handing out a cookie of its own: every answer of the two endpoints carries it
// once, whoever asks and whatever shape the answer takes; other paths and control requests
// don't, and a value that would break the header block is never sent.
TEST(SimSetCookie, EveryEndpointAnswerCarriesTheCookie) {
    SimServer sim(Options{.lifetime = 60s, .setCookie = "sid=abc; Path=/"});
    ASSERT_TRUE(sim.Start());
    // The queued 500 HTML reply answers only the next task-list request, showing that a canned
    // answer carries the cookie too.
    sim.QueueReply(Endpoint::TaskList, {.status = 500, .contentType = "text/html", .body = "x"});
    auto client = Client(sim);
    // Every Set-Cookie value is collected, so a repeated header would show up as two entries and
    // fail the comparison with `one`.
    const auto cookies = [](const httplib::Result& r) {
        std::vector<std::string> values;
        if (r) {
            for (std::size_t i = 0; i < r->get_header_value_count("Set-Cookie"); ++i) {
                values.push_back(r->get_header_value("Set-Cookie", i));
            }
        }
        return values;
    };
    const std::vector<std::string> one{"sid=abc; Path=/"};
    const httplib::Headers known = CookieHeader("session=a");
    // This call takes the queued 500 reply; the next one gets the normal answer.
    EXPECT_EQ(cookies(client.Post(kTaskList, known, "", "text/plain")), one) << "canned answer";
    EXPECT_EQ(cookies(client.Post(kTaskList, known, "", "text/plain")), one);
    // No Cookie header, so the unknown-account answer still carries the service's cookie.
    EXPECT_EQ(cookies(client.Post(kTaskList, "", "text/plain")), one) << "unknown account";
    EXPECT_EQ(cookies(client.Get(kPageView, known)), one);
    // A page view with the wrong query, answered with the parameter error, carries it too.
    EXPECT_EQ(cookies(client.Get("/api/user/active/pv?productCode=v5", known)), one);
    // An unknown route and a control path leave the cookie out.
    EXPECT_TRUE(cookies(client.Get("/nowhere", known)).empty());
    EXPECT_TRUE(cookies(client.Get("/sim/requests")).empty());

    // An empty value sets no cookie. A value holding a line break is dropped whole, so the answer
    // is a plain 200 with neither header.
    for (const char* value : {"", "sid=abc\r\nX-Injected: 1", "sid=abc\nX-Injected: 1"}) {
        SCOPED_TRACE(testing::PrintToString(value));
        SimServer plain(Options{.lifetime = 60s, .setCookie = value});
        ASSERT_TRUE(plain.Start());
        auto plainClient = Client(plain);
        const auto answer = plainClient.Post(kTaskList, known, "", "text/plain");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        EXPECT_FALSE(answer->has_header("Set-Cookie"));
        EXPECT_FALSE(answer->has_header("X-Injected"));
    }
}

// Each step: 'F' taskList fetch, 'V' page view, 'Q' page view with another query, 'D' next
// day, 'W' next week; a digit string before a step repeats it.
void Drive(SimServer& sim, const std::string& cookie, std::string_view steps) {
    // Digits build a decimal count: for "29V", repeat goes 2 then 29, and the view runs 29 times.
    int repeat = 0;
    for (char step : steps) {
        if (step >= '0' && step <= '9') {
            repeat = repeat * 10 + (step - '0');
            continue;
        }
        // A step with no count runs once.
        for (int i = 0; i < std::max(repeat, 1); ++i) {
            switch (step) {
                case 'F':
                    Fetch(sim, cookie);
                    break;
                case 'V':
                    View(sim, cookie);
                    break;
                case 'Q':
                    View(sim, cookie, "/api/user/active/pv?productCode=v6&pageType=3");
                    break;
                case 'D':
                    sim.NextDay();
                    break;
                case 'W':
                    sim.NextWeek();
                    break;
                default:
                    // FAIL() returns from Drive only, skipping the remaining steps; the calling
                    // test is still marked failed.
                    FAIL() << "bad step " << step;
            }
        }
        // A count applies only to the step right after it.
        repeat = 0;
    }
}

TEST_F(SimTest, ProgressRules) {
    // The rules read from these cases: the first view of a day is the application view, and report
    // views 1, 3 and 5 set dailyReport1, dailyReport2 and dailyReport3. weekReportPages counts
    // every counted view, and weekReport30 is set at 30. A 'D' clears viewsToday and
    // loggedInToday, and a 'W' clears everything but totalActivePoint.
    struct Case {
        const char* name;
        const char* steps;
        Progress expected;
    };
    // In every case each daily task adds 10 points and each weekly flag adds 50, while
    // dayTaskCount adds up daily tasks over the week. For example, "30 views" has four daily tasks
    // (40) plus weekReport30 (50), giving 90. "six full days" has 6 days × 5 tasks × 10 = 300,
    // plus four weekly flags × 50 = 500.
    const Case cases[] = {
        {"login",
         "F",
         {.loginDays = 1, .dayTaskCount = 1, .totalActivePoint = 10, .loggedInToday = true}},
        {"second fetch same day",
         "FF",
         {.loginDays = 1, .dayTaskCount = 1, .totalActivePoint = 10, .loggedInToday = true}},
        {"first view is the application view",
         "V",
         {.dailyApplication = true,
          .weekReportPages = 1,
          .dayTaskCount = 1,
          .totalActivePoint = 10,
          .viewsToday = 1}},
        {"one report view",
         "2V",
         {.dailyApplication = true,
          .dailyReport1 = true,
          .weekReportPages = 2,
          .dayTaskCount = 2,
          .totalActivePoint = 20,
          .viewsToday = 2}},
        {"two report views",
         "3V",
         {.dailyApplication = true,
          .dailyReport1 = true,
          .weekReportPages = 3,
          .dayTaskCount = 2,
          .totalActivePoint = 20,
          .viewsToday = 3}},
        {"three report views",
         "4V",
         {.dailyApplication = true,
          .dailyReport1 = true,
          .dailyReport2 = true,
          .weekReportPages = 4,
          .dayTaskCount = 3,
          .totalActivePoint = 30,
          .viewsToday = 4}},
        {"four report views",
         "5V",
         {.dailyApplication = true,
          .dailyReport1 = true,
          .dailyReport2 = true,
          .weekReportPages = 5,
          .dayTaskCount = 3,
          .totalActivePoint = 30,
          .viewsToday = 5}},
        {"one check run's views",
         "F6V",
         {.dailyApplication = true,
          .dailyReport1 = true,
          .dailyReport2 = true,
          .dailyReport3 = true,
          .loginDays = 1,
          .weekReportPages = 6,
          .dayTaskCount = 5,
          .totalActivePoint = 50,
          .viewsToday = 6,
          .loggedInToday = true}},
        {"other query counts nothing", "3Q", {}},
        {"29 views",
         "29V",
         {.dailyApplication = true,
          .dailyReport1 = true,
          .dailyReport2 = true,
          .dailyReport3 = true,
          .weekReportPages = 29,
          .dayTaskCount = 4,
          .totalActivePoint = 40,
          .viewsToday = 29}},
        {"30 views",
         "30V",
         {.dailyApplication = true,
          .dailyReport1 = true,
          .dailyReport2 = true,
          .dailyReport3 = true,
          .weekReport30 = true,
          .weekReportPages = 30,
          .dayTaskCount = 4,
          .totalActivePoint = 90,
          .viewsToday = 30}},
        {"four login days",
         "FDFDFDFD",
         {.loginDays = 4, .dayTaskCount = 4, .totalActivePoint = 40}},
        {"five login days",
         "FDFDFDFDFD",
         {.weekLogin = true, .loginDays = 5, .dayTaskCount = 5, .totalActivePoint = 100}},
        {"six full days",
         "F6VDF6VDF6VDF6VDF6VDF6VD",
         {.weekLogin = true,
          .weekReport30 = true,
          .weekTask30 = true,
          .weekTaskAll = true,
          .loginDays = 6,
          .weekReportPages = 36,
          .dayTaskCount = 30,
          .totalActivePoint = 500}},
        {"new week keeps the total", "F6VW", {.totalActivePoint = 50}},
        {"new week, new login",
         "F6VWF",
         {.loginDays = 1, .dayTaskCount = 1, .totalActivePoint = 60, .loggedInToday = true}},
    };
    // Each case uses its own explicitly added account named after the case, so no case sees
    // another's progress.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cookie = "session="s + c.name;
        sim.AddAccount(cookie);
        Drive(sim, cookie, c.steps);
        ASSERT_TRUE(sim.Account(cookie));
        const Progress p = *sim.Account(cookie);
        // Progress is compared whole; the streamed counters make a mismatch readable.
        EXPECT_EQ(p, c.expected) << "loginDays " << p.loginDays << " pages " << p.weekReportPages
                                 << " dayTasks " << p.dayTaskCount << " total "
                                 << p.totalActivePoint << " views " << p.viewsToday;
    }
}

TEST_F(SimTest, AnswerReflectsProgress) {
    Drive(sim, "session=x", "F6V");
    // The answer lists the Progress fields in a fixed order but leaves out viewsToday and
    // loggedInToday.
    const std::string body = Fetch(sim, "session=x").body;
    EXPECT_EQ(body,
              R"({"code":2000,"message":"success","data":{"dailyApplication":true,)"
              R"("dailyReport1":true,"dailyReport2":true,"dailyReport3":true,"weekLogin":false,)"
              R"("weekReport30":false,"weekTask30":false,"weekTaskAll":false,"loginDays":1,)"
              R"("weekReportPages":6,"dayTaskCount":5,"totalActivePoint":50}})");
}

TEST_F(SimTest, ScenarioShapes) {
    const std::string html =
        "<html><head><title>500 Internal Server Error</title></head>"
        "<body><h1>500 Internal Server Error</h1></body></html>";
    const std::string json = "application/json; charset=utf-8";
    const std::string ok = R"("code":2000,"message":"success")";
    struct Case {
        const char* scenario;
        int status;
        std::string contentType;
        std::string body;
        bool wholeBody = false;  // the preset replaces the whole body, also for unknown cookies
    };
    // Most scenarios change only the task-list answer for known accounts and are written here as
    // text edits of the first answer. Those marked wholeBody replace the body for every caller.
    // The s-suffixed literals keep the bytes after an embedded NUL.
    const Case cases[] = {
        {"normal", 200, json, kFirstAnswer},
        {"slow=1", 200, json, kFirstAnswer},
        {"http-500", 500, "text/html; charset=utf-8", html, true},
        {"not-json", 200, json, "this is not JSON", true},
        {"script", 200, json, "while(1){}", true},
        {"nul-byte", 200, json, kFirstAnswer + "\0{\"code\":5000}"s, true},
        {"nul-inside", 200, json, Replace(kFirstAnswer, "\"success\"", "\"su\0ccess\""s)},
        {"chinese-message", 200, json,
         Replace(kFirstAnswer, ok, R"("code":2002,"message":"活动太火爆了，请稍后再试")")},
        {"code-2001", 200, json,
         Replace(kFirstAnswer, ok, R"("code":2001,"message":"未登录或登录已过期")")},
        {"code-missing", 200, json, Replace(kFirstAnswer, R"("code":2000,)", "")},
        {"code-blank", 200, json, Replace(kFirstAnswer, "2000", "\" 2000\"")},
        {"code-string", 200, json, Replace(kFirstAnswer, "2000", "\"2000\"")},
        {"code=2000.0", 200, json, Replace(kFirstAnswer, "2000", "2000.0")},
        {"all-true", 200, json, Replace(kFirstAnswer, "false", "true")},
        {"all-false", 200, json, Replace(kFirstAnswer, "Pages\":0", "Pages\":12")},
        {"all-false=31", 200, json, Replace(kFirstAnswer, "Pages\":0", "Pages\":31")},
        {"flags=\"False\"", 200, json, Replace(kFirstAnswer, "false", "\"False\"")},
        {"flags=0", 200, json, Replace(kFirstAnswer, "false", "0")},
        {"pages-missing", 200, json, Replace(kFirstAnswer, R"("weekReportPages":0,)", "")},
        {"pages=\"abc\"", 200, json, Replace(kFirstAnswer, "Pages\":0", "Pages\":\"abc\"")},
        {"pages=-5", 200, json, Replace(kFirstAnswer, "Pages\":0", "Pages\":-5")},
        {"pages=12.7", 200, json, Replace(kFirstAnswer, "Pages\":0", "Pages\":12.7")},
        {"second-total", 200, json,
         Replace(Replace(kFirstAnswer, "false", "true"), "Point\":10", "Point\":100")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // Switching scenario between cases needs no reset; only the latest name is in force.
        ASSERT_TRUE(sim.SetScenario(c.scenario));
        // A fresh account per scenario makes each fetch a first fetch, so the unchanged parts
        // match kFirstAnswer.
        const Answer answer = Fetch(sim, "session="s + c.scenario);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.contentType, c.contentType);
        // std::string equality compares embedded NULs too, so the nul-byte and nul-inside shapes
        // are checked byte for byte.
        EXPECT_EQ(answer.body, c.body);
        // Page views and unknown cookies keep their answers in every scenario.
        EXPECT_EQ(View(sim, "session="s + c.scenario).body, R"({"code":2000,"message":"success"})");
        // A whole-body preset answers unknown cookies as well, so kUnknownAnswer is not expected
        // there.
        if (!c.wholeBody) {
            EXPECT_EQ(Fetch(sim, "").body, kUnknownAnswer);
        }
    }
}

TEST_F(SimTest, BadScenarioNamesChangeNothing) {
    // A valid scenario set first lets the end of the test show that a rejected name leaves it in
    // force.
    ASSERT_TRUE(sim.SetScenario("all-true"));
    // Rejected here are unknown names, arguments to scenarios that take none, empty, non-numeric,
    // negative, zero or too-large arguments, and a trailing comma.
    for (const char* name : {"",
                             "bogus",
                             "normal=1",
                             "slow=abc",
                             "slow=-1",
                             "slow=600001",
                             "pages=",
                             "code=",
                             "second-total=1",
                             "second-total=1,",
                             "all-false=",
                             "silent=1",
                             "trickle=0",
                             "huge=0",
                             "huge=abc",
                             "huge-chunked=-1",
                             "long-message=-1",
                             "huge-header=100001",
                             "hang-up=0",
                             "hang-up=1001",
                             "hang-up=x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(sim.SetScenario(name));
    }
    // After all the rejections the earlier all-true scenario still shapes the answer.
    EXPECT_EQ(Fetch(sim, "session=a").body, Replace(kFirstAnswer, "false", "true"));
    EXPECT_FALSE(SimServer::ScenarioNames().empty());
}

// A hang-up answers nothing for the next N task lists, then the service is back.
TEST_F(SimTest, HangUpClosesTheNextConnectionsThenAnswers) {
    ASSERT_TRUE(sim.SetScenario("hang-up=2"));
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        auto client = Client(sim);
        // The server closes without answering, so the httplib result is false.
        EXPECT_FALSE(client.Post(kTaskList, CookieHeader("session=h"), "", "text/plain"));
    }
    // The third request is answered normally.
    EXPECT_NE(Fetch(sim, "session=h").body.find("\"code\":2000"), std::string::npos);
    // Two hung-up requests plus one answered make three records.
    EXPECT_EQ(sim.Requests().size(), 3u) << "each hung-up request is recorded";
}

// The hostile shapes deliver what they promise; a client that gives up on a silent, trickling
// or filler answer counts as a hang-up, one that takes a whole answer does not.
TEST_F(SimTest, HostileShapesAndHangUps) {
    struct Case {
        const char* scenario;
        std::string body;
        std::string transferEncoding;
        // The number of Set-Cookie headers the answer carries; huge-header=20 sends twenty of
        // them.
        std::size_t setCookies;
    } cases[] = {
        {"trickle=5", kFirstAnswer, "", 0},
        {"huge=100000", std::string(100000, 'a'), "", 0},
        {"huge-chunked=100000", std::string(100000, 'a'), "chunked", 0},
        {"huge-header=20", kFirstAnswer, "", 20},
        {"long-message=5", Replace(Replace(kFirstAnswer, "2000", "2001"), "success", "aaaaa"), "",
         0},
    };
    // Each client here reads its answer to the end, so none of these counts as a hang-up (checked
    // after the loop).
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        ASSERT_TRUE(sim.SetScenario(c.scenario));
        auto client = Client(sim);
        const auto result =
            client.Post(kTaskList, CookieHeader("session="s + c.scenario), "", "text/plain");
        ASSERT_TRUE(result);
        EXPECT_EQ(result->body, c.body);
        // get_header_value returns an empty string when the header is absent, so "" means the body
        // was not chunked.
        EXPECT_EQ(result->get_header_value("Transfer-Encoding"), c.transferEncoding);
        EXPECT_EQ(result->get_header_value_count("Set-Cookie"), c.setCookies);
    }
    EXPECT_EQ(sim.HangUps(), 0u);

    // In each of these answers the client stops reading early.
    for (const char* scenario : {"silent", "trickle=1000", "huge"}) {
        SCOPED_TRACE(scenario);
        ASSERT_TRUE(sim.SetScenario(scenario));
        const std::size_t before = sim.HangUps();
        const int fd = Connect(sim.Port());
        ASSERT_GE(fd, 0);
        // Sent over a raw socket so the test can close it at a moment of its choosing.
        const std::string request = "POST "s + kTaskList +
                                    " HTTP/1.1\r\nHost: h\r\nCookie: session=h\r\n"
                                    "Content-Length: 0\r\n\r\n";
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(request.size()));
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 300);  // a first piece, or nothing, then the client gives up
        ::close(fd);
        // Hang-ups add up across iterations, so the wait is for one more than before, up to 10 s.
        EXPECT_TRUE(sim.WaitForHangUps(before + 1, 10s));
    }
}

TEST_F(SimTest, SecondTotalAndMemberSequences) {
    // Successive fetches report 7, then 8, and the last value repeats from then on.
    ASSERT_TRUE(sim.SetScenario("second-total=7,8"));
    const auto total = [&] {
        const std::string body = Fetch(sim, "session=a").body;
        const auto at = body.find("\"totalActivePoint\":");
        // Skipping 19 characters passes `"totalActivePoint":`, and the length also drops the
        // closing "}}". For a body ending `"totalActivePoint":7}}` this gives "7".
        return at == std::string::npos ? "absent" : body.substr(at + 19, body.size() - at - 21);
    };
    EXPECT_EQ(total(), "7");
    EXPECT_EQ(total(), "8");
    EXPECT_EQ(total(), "8");

    ASSERT_TRUE(sim.SetScenario("normal"));
    // Members are addressed by dotted path and given as raw JSON text; the sequence works like
    // second-total, one value per fetch.
    sim.SetMemberSequence("data.totalActivePoint", {"1", "\"two\""});
    // A new member is added after the existing members of data.
    sim.SetMember("data.extra", "[1]");
    // Removing the top-level message lasts for the following fetches.
    sim.RemoveMember("message");
    const std::string body = Fetch(sim, "session=b").body;
    EXPECT_EQ(body, Replace(Replace(kFirstAnswer, R"(,"message":"success")", ""),
                            R"("totalActivePoint":10)", R"("totalActivePoint":1,"extra":[1])"));
    // The second fetch takes the sequence's second value.
    EXPECT_NE(Fetch(sim, "session=b").body.find(R"("totalActivePoint":"two","extra")"),
              std::string::npos);
    // Replacing data with null drops all its members at once; message stays removed from before.
    sim.SetMember("data", "null");
    EXPECT_EQ(Fetch(sim, "session=b").body, R"({"code":2000,"data":null})");
}

TEST_F(SimTest, QueuedAndFixedReplies) {
    // The fixed reply answers whenever no queued reply is left for the endpoint.
    sim.SetFixedReply(Endpoint::TaskList,
                      {.status = 503, .contentType = "text/plain", .body = "down"});
    // Queued replies answer in order, one per request. Unset fields mean status 200 with the JSON
    // content type, and each {{answer}} is replaced by the answer the server would have given.
    sim.QueueReply(Endpoint::TaskList, {.body = "first {{answer}} {{answer}}"});
    sim.QueueReply(Endpoint::TaskList, {.status = 404, .contentType = "text/html", .body = ""});
    sim.QueueReply(Endpoint::PageView, {.status = 302, .body = "moved"});

    const Answer a = Fetch(sim, "session=a");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(a.body, "first " + kFirstAnswer + " " + kFirstAnswer);
    const Answer b = Fetch(sim, "session=a");
    EXPECT_EQ(b.status, 404);
    EXPECT_EQ(b.body, "");
    // The queue is now empty, so the fixed reply answers even a request without a cookie.
    const Answer c = Fetch(sim, "");
    EXPECT_EQ(c.status, 503);
    EXPECT_EQ(c.body, "down");
    // Once the fixed reply is cleared, the normal unknown-account answer returns.
    sim.ClearFixedReply(Endpoint::TaskList);
    EXPECT_EQ(Fetch(sim, "").body, kUnknownAnswer);

    auto client = Client(sim);
    // Following is turned off so the 302 reply itself is seen rather than its target.
    client.set_follow_location(false);
    const Answer v = ToAnswer(client.Get(kPageView, CookieHeader("session=a")));
    EXPECT_EQ(v.status, 302);
    EXPECT_EQ(v.body, "moved");
    EXPECT_EQ(sim.Account("session=a")->weekReportPages, 1);  // counted all the same
    // The page-view queue is empty again, so the normal answer returns.
    EXPECT_EQ(View(sim, "session=a").body, R"({"code":2000,"message":"success"})");

    // SetScenario drops what was queued.
    sim.QueueReply(Endpoint::TaskList, {.body = "queued"});
    ASSERT_TRUE(sim.SetScenario("normal"));
    EXPECT_NE(Fetch(sim, "session=a").body, "queued");
}

TEST_F(SimTest, SlowAnswersWaitAndStopCutsThemShort) {
    // The delay applies to every task-list answer in the scenario, including the unknown-account
    // one.
    ASSERT_TRUE(sim.SetScenario("slow=300"));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch(sim, "").body, kUnknownAnswer);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

    sim.QueueReply(Endpoint::PageView, {.body = "late", .delay = 60s});
    // The view runs on another thread because its reply is held for 60 s.
    auto pending = std::async(std::launch::async, [&] { return View(sim, "session=a"); });
    // Two recorded requests (the earlier fetch and this view) mean the view has arrived and is
    // being held when Stop runs.
    ASSERT_TRUE(sim.WaitForRequests(2, 10s));
    start = std::chrono::steady_clock::now();
    sim.Stop();
    // Bounded well below the 60 s delay; the answer already decided still goes out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(pending.get().body, "late");
}

TEST_F(SimTest, RecordsRequestsExactlyAndInOrder) {
    std::vector<std::string> observed;
    // The observer sees each recorded request as it is recorded; control requests never reach it.
    sim.SetRequestObserver([&](const RecordedRequest& r) { observed.push_back(r.target); });
    // No Content-Length on the POST: it has no body and is answered at once.
    const std::string head =
        "POST /api/user/active/taskList HTTP/1.1\r\n"
        "Host: 127.0.0.1\r\n"
        "user-agent:   Mozilla/5.0 (X)  \r\n"
        "Cookie: session=raw; b=2\r\n"
        "Cookie: session=second\r\n"
        "X-Empty:\r\n"
        "\r\n";
    // RawExchange sends odd spacing, a lower-case header name, two Cookie lines and an empty
    // header unchanged.
    const std::string answer = RawExchange(sim.Port(), head);
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 200 OK\r\n")) << answer;
    EXPECT_TRUE(answer.ends_with(kFirstAnswer)) << answer;

    const std::string withBody =
        "GET /api/user/active/pv?productCode=v6&pageType=2 HTTP/1.1\r\nHost: h\r\n"
        "Content-Length: 5\r\n\r\nab\0cd"s;
    // A GET may carry a body, NUL included; without a cookie it still gets the unknown-account
    // answer.
    EXPECT_TRUE(RawExchange(sim.Port(), withBody).ends_with(kUnknownAnswer));
    EXPECT_TRUE(RawExchange(sim.Port(), "GET /other?q=%20 HTTP/1.1\r\nHost: h\r\n\r\n")
                    .starts_with("HTTP/1.1 404"));
    // Test control is not recorded.
    auto client = Client(sim);
    ASSERT_TRUE(client.Post("/sim/next-day"));
    ASSERT_TRUE(client.Get("/sim/requests"));

    const std::vector<RecordedRequest> requests = sim.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/user/active/taskList");
    // The header name is matched regardless of case, and the value is stripped of surrounding
    // blanks.
    EXPECT_EQ(requests[0].userAgent, "Mozilla/5.0 (X)");
    // With two Cookie lines, the first one gives the recorded cookie.
    EXPECT_EQ(requests[0].cookie, "session=raw; b=2");
    EXPECT_EQ(requests[0].head, head);
    EXPECT_EQ(requests[0].body, "");
    // Header lines are kept raw and in order, without the request line or the blank line that ends
    // the head.
    EXPECT_EQ(requests[0].headerLines,
              (std::vector<std::string>{"Host: 127.0.0.1", "user-agent:   Mozilla/5.0 (X)  ",
                                        "Cookie: session=raw; b=2", "Cookie: session=second",
                                        "X-Empty:"}));
    EXPECT_EQ(requests[1].target, "/api/user/active/pv?productCode=v6&pageType=2");
    EXPECT_EQ(requests[1].body, "ab\0cd"s);
    EXPECT_EQ(requests[1].userAgent, "");
    EXPECT_EQ(requests[1].cookie, "");
    EXPECT_EQ(requests[2].method, "GET");
    // The target is recorded as sent, percent escape included.
    EXPECT_EQ(requests[2].target, "/other?q=%20");
    EXPECT_EQ(observed, (std::vector<std::string>{"/api/user/active/taskList",
                                                  "/api/user/active/pv?productCode=v6&pageType=2",
                                                  "/other?q=%20"}));

    // The same records over HTTP, one line each.
    const auto lines = client.Get("/sim/requests");
    ASSERT_TRUE(lines);
    std::string expected;
    for (const RecordedRequest& r : requests) {
        expected += qelvo::sim::RecordLine(r) + "\n";
    }
    EXPECT_EQ(lines->body, expected);

    // Clearing empties the log the same way Requests reads it.
    sim.ClearRequests();
    EXPECT_TRUE(sim.Requests().empty());
}

TEST(SimRecordLine, EscapesAndRoundTrips) {
    RecordedRequest r;
    r.head = "POST /p?a=1 HTTP/1.1\r\nUser-Agent: U\tA\r\nCookie: c=\\\x01\x7f\xb2\xe2\r\n\r\n";
    r.method = "POST";
    r.target = "/p?a=1";
    r.userAgent = "U\tA";
    r.cookie = "c=\\\x01\x7f\xb2\xe2";
    r.headerLines = {"User-Agent: U\tA", "Cookie: c=\\\x01\x7f\xb2\xe2"};
    r.body = "x\0y\n"s;
    const std::string line = qelvo::sim::RecordLine(r);
    // Six tab-separated fields hold method, target, user agent, cookie, head and body. A backslash
    // is doubled; tab, CR and LF become \t, \r and \n; other control bytes and 0x7F become \x with
    // upper-case hex; bytes from 0x80 up stay raw.
    EXPECT_EQ(line,
              "POST\t/p?a=1\tU\\tA\tc=\\\\\\x01\\x7F\xb2\xe2\t"
              "POST /p?a=1 HTTP/1.1\\r\\nUser-Agent: U\\tA\\r\\nCookie: c=\\\\\\x01\\x7F\xb2\xe2"
              "\\r\\n\\r\\n\tx\\x00y\\n");
    // headerLines come back equal even though the line holds no field of its own for them.
    const auto back = qelvo::sim::ParseRecordLine(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->method, r.method);
    EXPECT_EQ(back->target, r.target);
    EXPECT_EQ(back->userAgent, r.userAgent);
    EXPECT_EQ(back->cookie, r.cookie);
    EXPECT_EQ(back->head, r.head);
    EXPECT_EQ(back->headerLines, r.headerLines);
    EXPECT_EQ(back->body, r.body);

    // These are rejected: an empty line, five or seven fields, a trailing lone backslash, an
    // unknown escape, a short hex escape and a non-hex digit.
    for (const char* bad : {"", "a\tb\tc\td\te", "a\tb\tc\td\te\tf\tg", "a\tb\tc\td\te\t\\",
                            "a\tb\tc\td\te\t\\q", "a\tb\tc\td\te\t\\x4", "a\tb\tc\td\te\t\\xG0"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(qelvo::sim::ParseRecordLine(bad));
    }
}

TEST(SimLifetime, StopsByItselfOnDestructionAndStartsOnce) {
    int port = 0;
    {
        SimServer sim(Options{.lifetime = 200ms});
        ASSERT_TRUE(sim.Start());
        // A server starts at most once.
        EXPECT_FALSE(sim.Start());
        port = sim.Port();
        EXPECT_EQ(sim.BaseUrl(), "http://127.0.0.1:" + std::to_string(port));
        EXPECT_TRUE(sim.Running());
        sim.Wait();  // returns once the lifetime is over
        EXPECT_FALSE(sim.Running());
        // Once the lifetime is over, the listener is closed.
        EXPECT_FALSE(CanConnect(port));
    }
    {
        SimServer sim(Options{.lifetime = 60s});
        ASSERT_TRUE(sim.Start());
        port = sim.Port();
        EXPECT_TRUE(CanConnect(port));
        // The port is taken while it runs.
        SimServer second(Options{.port = port, .lifetime = 60s});
        EXPECT_FALSE(second.Start());
        EXPECT_FALSE(second.Running());
        // Wait returns at once here instead of waiting for a lifetime.
        second.Wait();  // a server that failed to start has stopped
    }
    // Leaving the scope destroyed the first server, which closed its listener.
    EXPECT_FALSE(CanConnect(port));

    SimServer remote(Options{.lifetime = 60s});
    ASSERT_TRUE(remote.Start());
    auto client = Client(remote);
    // The control path stops the server just as the lifetime does.
    ASSERT_TRUE(client.Post("/sim/stop"));
    remote.Wait();
    EXPECT_FALSE(remote.Running());

    // A default-built server that was never started can be stopped, cannot start afterwards, and
    // reports port 0.
    SimServer never;
    never.Stop();
    EXPECT_FALSE(never.Start());
    EXPECT_EQ(never.Port(), 0);
}

// The executable: port on the first line, --scenario, --record, control over HTTP.
TEST(SimExecutable, ServesRecordsAndStops) {
    // The process id in the name keeps runs at the same time from sharing a record file.
    const auto record = std::filesystem::temp_directory_path() /
                        ("sim_record_" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(record);
    // Port 0 lets the executable pick a free port, which it prints as its first line of output.
    const std::string command = std::string(QELVO_SIM_EXE) +
                                " --port 0 --scenario code-2001 --lifetime 60 --record " +
                                record.string() + " --account plain --set-cookie sid=1";
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_NE(out, nullptr);
    char line[64] = {};
    // Reading that first line also waits until the executable is ready to serve.
    ASSERT_NE(std::fgets(line, sizeof line, out), nullptr);
    const int port = std::atoi(line);
    ASSERT_GT(port, 0);

    httplib::Client client("127.0.0.1", port);
    // "plain" exists only because --account added it.
    const auto fetched = client.Post(kTaskList, CookieHeader("plain"), "", "text/plain");
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->get_header_value("Set-Cookie"), "sid=1");
    // The code-2001 scenario given on the command line changes only code and message.
    EXPECT_EQ(fetched->body, Replace(kFirstAnswer, R"("code":2000,"message":"success")",
                                     R"("code":2001,"message":"未登录或登录已过期")"));
    // A bad scenario name over HTTP is a 400, and the current scenario stays in force.
    EXPECT_EQ(client.Post("/sim/scenario?name=bogus")->status, 400);
    EXPECT_EQ(client.Post("/sim/scenario?name=all-true")->status, 200);
    // A member set over the control path shows in the next answer; removed, it is gone.
    EXPECT_EQ(client.Post("/sim/member?path=data.weekTaskAll&json=false")->status, 200);
    const auto withMember = client.Post(kTaskList, CookieHeader("plain"), "", "text/plain");
    ASSERT_TRUE(withMember);
    EXPECT_NE(withMember->body.find(R"("weekTaskAll":false)"), std::string::npos);
    // Without json, the member at the path is removed.
    EXPECT_EQ(client.Post("/sim/member?path=data.weekTaskAll")->status, 200);
    const auto without = client.Post(kTaskList, CookieHeader("plain"), "", "text/plain");
    ASSERT_TRUE(without);
    EXPECT_EQ(without->body.find("weekTaskAll"), std::string::npos);
    // A member request without a path is a 400.
    EXPECT_EQ(client.Post("/sim/member")->status, 400);
    // The HTTP listing is read before the stop so it can be compared with the record file.
    const auto lines = client.Get("/sim/requests");
    ASSERT_TRUE(lines);
    ASSERT_TRUE(client.Post("/sim/stop"));
    // A remote stop ends the executable with status 0.
    EXPECT_EQ(::pclose(out), 0);

    std::ifstream in(record, std::ios::binary);
    std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The record file holds the same lines as the listing.
    EXPECT_EQ(recorded, lines->body);
    const auto parsed = qelvo::sim::ParseRecordLine(recorded.substr(0, recorded.find('\n')));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->cookie, "plain");
    EXPECT_EQ(parsed->target, kTaskList);
    std::filesystem::remove(record);

    // Each bad argument makes the executable exit with status 2. The last one passes a cookie with
    // CR LF built by the shell's printf.
    for (const char* args : {"--scenario bogus", "--port x", "--lifetime 0", "--frob",
                             "--set-cookie \"$(printf 'a\\r\\nb')\""}) {
        SCOPED_TRACE(args);
        const std::string bad = std::string(QELVO_SIM_EXE) + " " + args + " 2>/dev/null";
        // std::system runs the line in a shell; error output is discarded by the redirect.
        EXPECT_EQ(WEXITSTATUS(std::system(bad.c_str())), 2);
    }
    // --help is an answer, not a mistake: the usage on standard output and status 0.
    FILE* help = ::popen((std::string(QELVO_SIM_EXE) + " --help 2>&1").c_str(), "r");
    ASSERT_NE(help, nullptr);
    std::string text;
    for (char buffer[256]; std::fgets(buffer, sizeof buffer, help);)
        text += buffer;
    EXPECT_EQ(WEXITSTATUS(::pclose(help)), 0);
    EXPECT_TRUE(text.starts_with("usage: qelvo-sim ")) << text;
    EXPECT_NE(text.find("all-false"), std::string::npos) << text;  // the scenarios
}

}  // namespace
