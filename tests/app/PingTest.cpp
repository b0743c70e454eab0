// The ping's pure rules: which URLs it takes, what it requests after a run, what a person sees
// of the URL, the kept result, and its --status line.

// States name only the fields they set.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "app/daily/Ping.h"

#include <gtest/gtest.h>

#include "app/cli/DailyCommands.h"

namespace qelvo::app {
namespace {

TEST(Ping, UrlsTakenAndRefused) {
    struct Case {
        std::string url;
        bool usable;
    };
    const Case cases[] = {
        {"https://hc-ping.example/5f1d2c3e-0000-4000-8000-000000000000", true},
        {"http://127.0.0.1:8000/ping/abc", true},
        {"HTTPS://Monitor.example", true},
        {"https://m.example/p?key=1&x=2", true},
        {"", false},
        {"hc-ping.example/abc", false},  // no scheme
        {"ftp://m.example/abc", false},  // no HTTP
        {"https://[::1]/abc", false},    // the request layer takes no IPv6 address
        {"https://m.example:99999/abc", false},
        {"https://m.example/a b", false},     // a blank
        {"https://m.example/a\nb", false},    // a line break
        {"https://m.example/a#frag", false},  // a fragment is never sent
        {"https://user@m.example/a", false},
        {"https://m.example/" + std::string(kMaxPingUrlBytes, 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(PingUrlProblem(c.url).empty(), c.usable) << PingUrlProblem(c.url);
    }
}

TEST(Ping, TargetAndMask) {
    struct Case {
        const char* url;
        const char* failure;  // what a failed run requests
        const char* masked;
    };
    const Case cases[] = {
        {"https://hc.example/abc", "https://hc.example/abc/fail", "https://hc.example/…"},
        {"https://hc.example/abc/", "https://hc.example/abc/fail", "https://hc.example/…"},
        {"https://m.example/p/?k=1", "https://m.example/p/fail?k=1", "https://m.example/…"},
        {"https://m.example/p?k=a/b", "https://m.example/p/fail?k=a/b", "https://m.example/…"},
        {"http://m.example", "http://m.example/fail", "http://m.example/…"},
        {"http://m.example:8080/", "http://m.example:8080/fail", "http://m.example:8080/…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(PingTarget(c.url, true), c.url);
        EXPECT_EQ(PingTarget(c.url, false), c.failure);
        EXPECT_EQ(MaskedPingUrl(c.url), c.masked);
    }
}

TEST(Ping, KeptResultLine) {
    PingResult result;
    result.when = std::chrono::system_clock::time_point(std::chrono::seconds(1797272720));
    result.runSucceeded = false;
    result.reached = true;
    result.detail = "HTTP 200\tand\nmore";
    const std::string line = PingResultLine(result);
    EXPECT_EQ(line, "1797272720\tfailure\treached\tHTTP 200 and more");
    const auto back = ParsePingResultLine(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->when, result.when);
    EXPECT_FALSE(back->runSucceeded);
    EXPECT_TRUE(back->reached);
    EXPECT_EQ(back->detail, "HTTP 200 and more");

    for (const char* damaged : {"", "1797272720\tfailure\treached", "x\tfailure\treached\t",
                                "1797272720\tmaybe\treached\t", "1797272720\tsuccess\tyes\t",
                                "99999999999999\tsuccess\treached\t"}) {
        SCOPED_TRACE(damaged);
        EXPECT_FALSE(ParsePingResultLine(damaged));
    }
}

TEST(Ping, StatusLine) {
    PingResult last;
    last.when = std::chrono::system_clock::now();
    last.runSucceeded = true;
    last.reached = true;
    last.detail = "HTTP 200";
    struct Case {
        PingState state;
        const char* begins;
        const char* ends;
    };
    PingResult missed = last;
    missed.reached = false;
    missed.detail = "no answer within 10 s";
    PingResult failure = last;
    failure.runSucceeded = false;
    const Case cases[] = {
        {{}, "Ping:       none set (qelvo --ping URL)", ""},
        {{.masked = "https://hc.example/…"}, "Ping:       https://hc.example/…, none sent yet", ""},
        {{.masked = "https://hc.example/…", .last = last},
         "Ping:       https://hc.example/…, the last (",
         ") told the monitor of a success (HTTP 200)"},
        {{.masked = "https://hc.example/…", .last = failure},
         "Ping:       https://hc.example/…, the last (",
         ") told the monitor of a failure (HTTP 200)"},
        {{.masked = "https://hc.example/…", .last = missed},
         "Ping:       https://hc.example/…, the last (",
         ") did not reach the monitor: no answer within 10 s"},
        {{.problem = "/h/.config/qelvo/ping: belongs to another user"},
         "Ping:       cannot be read: /h/.config/qelvo/ping: belongs to another user",
         ""},
    };
    for (const Case& c : cases) {
        const std::string line = PingStatusLine(c.state);
        SCOPED_TRACE(line);
        EXPECT_TRUE(line.starts_with(c.begins));
        EXPECT_TRUE(line.ends_with(c.ends));
    }
}

}  // namespace
}  // namespace qelvo::app
