// The pieces of `qelvo --check` that need no process: the command line, the output line, and
// how a run's outcome becomes the exit status.
#include "app/cli/Unattended.h"

#include <gtest/gtest.h>

#include "app/cli/CommandLine.h"
#include "app/run/Addresses.h"
#include "app/run/CheckRun.h"
#include "app/run/ProgressLog.h"
#include "app/run/ServiceRequests.h"
#include "app/window/MainWindow.h"
#include "app/window/Program.h"
#include "tools/qelvo-sim/SimServer.h"

namespace qelvo::app {
namespace {

using Mode = CommandLine::Mode;

// Copies the bytes of a UTF-8 literal into a std::string unchanged, so expected lines can be
// compared with the std::string that ConsoleLine returns.
std::string Utf8(std::u8string_view s) {
    return std::string(s.begin(), s.end());
}

// Each row is parsed on its own; an error row passes when the message holds its fragment, and a
// valid row when mode and cookie file match exactly.
TEST(UnattendedCommandLine, ModesOptionsAndMistakes) {
    struct Case {
        std::vector<const char*> args;
        Mode mode;
        // The path expected in CommandLine::cookieFile; "" for rows that give none or that fail.
        const char* cookieFile;
        const char* error;  // a part of the message; nullptr: valid
    } cases[] = {
        {{}, Mode::kWindow, "", nullptr},
        {{"--service", "http://127.0.0.1:1"}, Mode::kWindow, "", nullptr},
        {{"--check", "--cookie-file", "/c"}, Mode::kCheck, "/c", nullptr},
        {{"--cookie-file=-", "--check", "--service=http://h:2"}, Mode::kCheck, "-", nullptr},
        {{"--help"}, Mode::kHelp, "", nullptr},
        {{"-h", "--bogus"}, Mode::kHelp, "", nullptr},
        {{"--version"}, Mode::kVersion, "", nullptr},
        {{"--check"}, Mode::kWindow, "", "--check needs --cookie-file"},
        {{"--cookie-file", "/c"}, Mode::kWindow, "", "--cookie-file goes with --check"},
        {{"--check", "--cookie-file"}, Mode::kWindow, "", "--cookie-file needs a value"},
        {{"--check", "--cookie-file="}, Mode::kWindow, "", "--cookie-file needs a path"},
        {{"--check", "--check", "--cookie-file", "/c"}, Mode::kWindow, "", "--check given twice"},
        {{"--check", "--cookie-file", "/a", "--cookie-file", "/b"},
         Mode::kWindow,
         "",
         "--cookie-file given twice"},
        {{"--check", "--cookie", "session=a"}, Mode::kWindow, "", "there is no --cookie option"},
        {{"--cookie=session=a"}, Mode::kWindow, "", "there is no --cookie option"},
        {{"--check", "--cookie-file", "/c", "--service", "ftp://h"},
         Mode::kWindow,
         "",
         "not a service base"},
        {{"--service", "http://[::1]:8080"},
         Mode::kWindow,
         "",
         "an IPv6 address cannot be a service base; give a host name for it instead (localhost "
         "for ::1): http://[::1]:8080"},
        {{"--service", "gopher://h"},
         Mode::kWindow,
         "",
         "not a service base (http[s]://host[:port]): gopher://h"},
        {{"--verbose"}, Mode::kWindow, "", "unknown option: --verbose"},
        {{"extra"}, Mode::kWindow, "", "unexpected argument: extra"},
    };
    for (const Case& c : cases) {
        // The parser takes a whole argv as main gets it, so every row is prefixed with a program
        // name in argv[0]; {"--check"} becomes a two-entry argv.
        std::vector<const char*> argv{"qelvo"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // Prints the whole argv, program name included, so a failing expectation names its row.
        SCOPED_TRACE(::testing::PrintToString(std::vector<std::string>(argv.begin(), argv.end())));
        const CommandLine parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        if (c.error) {
            // An error row checks only the message: mode and cookie file are left unchecked, since
            // the rows give kWindow and "" for them.
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
            continue;
        }
        // A valid row must have no message at all; "--cookie-file=-" must give "-" as the path,
        // and the order of the options does not matter.
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.mode, c.mode);
        EXPECT_EQ(parsed.cookieFile, c.cookieFile);
    }
}

// Besides the two phrases, each exit status must open an indented line of its own ("\n  <number>
// "), so a number that appears only inside other text is not counted as listed.
TEST(UnattendedCommandLine, HelpSaysWhyThereIsNoCookieOptionAndListsEveryStatus) {
    const std::string help = UsageText();
    EXPECT_NE(help.find("There is no --cookie option"), std::string::npos);
    EXPECT_NE(help.find("chmod 600"), std::string::npos);
    for (const int status : {kExitDone, kExitRefused, kExitUsage, kExitRequestFailed, kExitCookie,
                             kExitEngine, kExitOutput, kExitServiceFailed, kExitDailySetUp,
                             kExitNoWindow, kExitHangUp, kExitStopped, kExitBrokenPipe})
        EXPECT_NE(help.find("\n  " + std::to_string(status) + " "), std::string::npos) << status;
}

// The message goes in as GBK bytes and comes out as UTF-8 after ">>> "; CR, LF, ESC, BEL and DEL
// each become one space while a tab is kept, so "a\r\nb" gives ">>> a  b".
TEST(ConsoleLine, TheLogLineInUtf8WithControlBytesBlanked) {
    struct Case {
        std::string message;  // GBK
        std::string line;     // UTF-8
    } cases[] = {
        {GbkText(u8"检测完成，当前活跃度：50").str(), Utf8(u8">>> 检测完成，当前活跃度：50")},
        {"", ">>> "},
        {"a\r\nb", ">>> a  b"},
        {"\x1B]0;title\x07", ">>>  ]0;title "},
        {"tab\there\x7F", ">>> tab\there "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.message));
        // Text wraps the raw GBK bytes of the row; an empty message still yields the bare prefix.
        EXPECT_EQ(ConsoleLine(Text(c.message)), c.line);
    }
}

TEST(UnattendedOutcome, EachEndHasItsStatusAndMessage) {
    using End = CheckOutcome::End;
    // Builds an outcome with only its end and failure text set; the failure text defaults to
    // empty.
    const auto Outcome = [](End end, std::string failure = {}) {
        CheckOutcome outcome;
        outcome.end = end;
        outcome.failure = std::move(failure);
        return outcome;
    };
    struct Case {
        CheckOutcome outcome;
        ExitStatus status;
        std::string message;
    } cases[] = {
        {Outcome(End::kDone), kExitDone, ""},
        {Outcome(End::kRefused), kExitRefused, "the service refused the cookie"},
        {Outcome(End::kNotTaskList), kExitServiceFailed, "the service failed"},
        {Outcome(End::kRequestFailed, "POST http://h/x: time-out"), kExitRequestFailed,
         "request failed: POST http://h/x: time-out"},
        {Outcome(End::kEnded), kExitStopped, "stopped"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExitStatusOf(c.outcome), c.status);
        const std::string message = OutcomeMessage(c.outcome);
        // Only the start of the message is compared, so OutcomeMessage may add text after it; the
        // kRequestFailed row shows the failure text following "request failed: ".
        EXPECT_EQ(message.substr(0, c.message.size()), c.message);
        // A row with no expected message, kDone, must give an empty message, not merely one that
        // starts with "".
        EXPECT_EQ(message.empty(), c.message.empty());
    }
}

// A sink that records what the run reports, and can end the run at a given pause.
class RecordingSink : public CheckSink {
  public:
    // Each reported message is stored as LogLineText gives it, still GBK, so rows compare against
    // LogLineText of a GbkText.
    std::vector<std::string> lines;  // LogLineText, GBK
    std::size_t pauses = 0;
    std::size_t endAtPause = 0;  // 0: never
    void Line(const Text& message) override { lines.push_back(LogLineText(message).str()); }
    // Counts the pause, then ends when the count reaches endAtPause; the count is at least 1 by
    // then, so endAtPause 0 never matches, and false tells the run to stop.
    bool Pause() override {
        (void)PauseDueTime(1000);
        ended_ = ++pauses == endAtPause;
        return !ended_;
    }
    // Stays true once a pause has ended the run, so the run can check it after the pause too.
    bool Ended() const override { return ended_; }

  private:
    bool ended_ = false;
};

// An answer one byte over the request layer's body limit: a request that fails for certain.
const sim::Reply kTooLarge{.body = {}, .fillerBytes = (16u << 20) + 1};

// The run without any window: the document and "false" set up as the window's start-up does.
class RunCheckWithTest : public ::testing::Test {
  protected:
    // A 60 s lifetime for the simulator; Start in SetUp must succeed or the test stops there.
    sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(60)}};
    std::string base;
    // Points the service base at the simulator and makes every paced wait return 0 so pauses cost
    // no time, then sets the document, "false" and the cookie as the window's start-up does.
    void SetUp() override {
        ASSERT_TRUE(sim.Start());
        base = sim.BaseUrl();
        SetServiceBase(Text(base));
        testing::SetPacedWaitHook([](std::int64_t) { return 0; });
        ActivityJson = std::make_unique<JsonDocument>();
        TextFalse = Text("false");
        AccountCookie = Text("session=a");
    }
    // Clears the globals, drops the wait hook and restores the default service base, so later
    // tests do not reach a stopped simulator or skip waits.
    void TearDown() override {
        ActivityJson.reset();
        TextFalse = Text();
        AccountCookie = Text();
        testing::SetPacedWaitHook(nullptr);
        SetServiceBase(Text(kDefaultServiceBase));
    }
};

// All rows share one simulator: each switches the scenario, lets shape queue replies for the
// coming requests, then runs with a fresh sink.
TEST_F(RunCheckWithTest, OutcomeTellsDoneRefusedAndTheFirstFailedRequest) {
    using End = CheckOutcome::End;
    const std::string taskList = "POST " + base + std::string(kTaskListPath);
    const std::string pageView = "GET " + base + std::string(kPageViewPath);
    struct Case {
        const char* scenario;
        // Queues replies ahead of the scenario's own; nullptr leaves the scenario's answers as
        // they are.
        std::function<void(sim::SimServer&)> shape;
        End end;
        std::string failure;
        // How many lines the sink must have recorded when the run returns.
        std::size_t lines;
    } cases[] = {
        {"all-true", nullptr, End::kDone, "", 2},
        {"all-false=29", nullptr, End::kDone, "", 10},
        // A failure code is a refusal only when its reason is about the login.
        {"code-2001", nullptr, End::kRefused, "", 1},
        {"chinese-message", nullptr, End::kServiceFailed, "", 1},  // busy, try later
        {"code-blank", nullptr, End::kServiceFailed, "", 1},       // "success" with " 2000"
        // No task list is the service failing, never a verdict on the cookie.
        {"not-json", nullptr, End::kNotTaskList, "", 1},
        {"http-500", nullptr, End::kNotTaskList, "", 1},
        {"code-missing", nullptr, End::kNotTaskList, "", 1},
        {"loop", nullptr, End::kNotTaskList, "", 1},
        // A failed request (here an answer over the request layer's limit): the first one ends
        // the run at its code test.
        {"normal", [](sim::SimServer& s) { s.QueueReply(sim::Endpoint::TaskList, kTooLarge); },
         End::kRequestFailed, taskList + ": answer too large", 1},
        // A page view's or the final fetch's does not, but the run still failed.
        {"all-false=29",
         [](sim::SimServer& s) { s.QueueReply(sim::Endpoint::PageView, kTooLarge); },
         End::kRequestFailed, pageView + ": answer too large", 10},
        {"all-true",
         [](sim::SimServer& s) {
             // The first task-list fetch gets the queued body and the second, the final fetch, the
             // oversized one: both lines are written, yet the run ends as a failed request.
             s.QueueReply(sim::Endpoint::TaskList, {.body = "{{answer}}"});
             s.QueueReply(sim::Endpoint::TaskList, kTooLarge);
         },
         End::kRequestFailed, taskList + ": answer too large", 2},
        // An empty answer is the service's own: no task list; after a view, nothing.
        {"normal", [](sim::SimServer& s) { s.QueueReply(sim::Endpoint::TaskList, {.body = ""}); },
         End::kNotTaskList, "", 1},
        {"all-false=29",
         [](sim::SimServer& s) { s.QueueReply(sim::Endpoint::PageView, {.body = ""}); }, End::kDone,
         "", 10},
    };
    int account = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        ASSERT_TRUE(sim.SetScenario(c.scenario));
        if (c.shape)
            c.shape(sim);
        // Each row runs as its own account, session=1, session=2 and so on, instead of the
        // fixture's session=a.
        AccountCookie = Text("session=" + std::to_string(++account));
        // A new sink per row, so line counts and pauses do not carry over.
        RecordingSink sink;
        const CheckOutcome outcome = RunCheckWith(sink);
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.failure, c.failure);
        EXPECT_EQ(sink.lines.size(), c.lines);
    }
}

TEST_F(RunCheckWithTest, ServiceDownIsAFailedRequestWithTheRequestLayersReason) {
    // With the simulator stopped, the very first request, the task-list fetch, cannot connect; the
    // run writes only the fetch-failure line.
    sim.Stop();
    RecordingSink sink;
    const CheckOutcome outcome = RunCheckWith(sink);
    EXPECT_EQ(outcome.end, CheckOutcome::End::kRequestFailed);
    EXPECT_EQ(sink.lines, std::vector<std::string>{
                              LogLineText(GbkText(u8"获取任务进度失败！错误原因：")).str()});
    EXPECT_EQ(LastRequestFailure(), "could not connect");
    // The failure names the method and full URL, then the request layer's own reason after ": ".
    EXPECT_EQ(outcome.failure, "POST " + base + std::string(kTaskListPath) + ": could not connect");
}

// A sink that ends the run in a pause: nothing follows, neither a request nor a line.
TEST_F(RunCheckWithTest, ASinkThatEndsStopsTheRunThere) {
    // Twelve open tasks give more pauses than the sink allows, so the run must stop early.
    ASSERT_TRUE(sim.SetScenario("all-false=12"));
    RecordingSink sink;
    sink.endAtPause = 3;  // after tasks 1, 2 and 3
    const CheckOutcome outcome = RunCheckWith(sink);
    // The third Pause returns false, so the run ends as kEnded with 4 lines and 5 requests
    // recorded; nothing follows that pause.
    EXPECT_EQ(outcome.end, CheckOutcome::End::kEnded);
    EXPECT_EQ(sink.lines.size(), 4u);
    EXPECT_EQ(sim.Requests().size(), 5u);  // the fetch, 1 + 1 + 2 views
    // No pause is taken after the one that ended the run.
    EXPECT_EQ(sink.pauses, 3u);
}

}  // namespace
}  // namespace qelvo::app
