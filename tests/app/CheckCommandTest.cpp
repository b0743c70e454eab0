// `qelvo --check`, the real binary without any display, against the window: the same
// scenarios give the same lines and the same requests. Then its bad inputs and its stops.
#include <sys/stat.h>

#include <filesystem>

#include "app/Program.h"
#include "app/Unattended.h"
#include "tests/app/AppFixture.h"
#include "tests/app/ProgramProcess.h"

namespace qelvo::app::testing {
namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// A request as the service saw it, the account's cookie written as COOKIE.
std::string Seen(const sim::RecordedRequest& r, const std::string& cookie) {
    return Replace(r.head + r.body, cookie, "COOKIE");
}

// `qelvo --check` with `cookie` in a private file, against `sim`.
struct CheckRun {
    TempDir dir;
    std::unique_ptr<ProgramProcess> process;
    CheckRun(const sim::SimServer& sim, const std::string& cookie) {
        const std::string file = dir.File("cookie");
        WriteWholeFile(file, cookie + "\n", 0600);
        process = std::make_unique<ProgramProcess>(
            QELVO_BINARY, Lines{"--check", "--cookie-file", file, "--service", sim.BaseUrl()});
    }
};

using CheckCommandTest = AppTest;

TEST_F(CheckCommandTest, SameLinesRequestsAndPausesAsTheWindow) {
    struct Case {
        const char* scenario;
        std::function<void(sim::SimServer&)> shape;
        int status;
    } cases[] = {
        {"all-true", nullptr, kExitDone},
        {"second-total", nullptr, kExitDone},
        {"all-true", [](sim::SimServer& s) { s.SetMember("data.weekTaskAll", "false"); },
         kExitDone},
        {"all-false=29", nullptr, kExitDone},  // 7 views, 8 pauses
        {"code-2001", nullptr, kExitRefused},
        {"chinese-message", nullptr, kExitRefused},
        {"long-message=5000", nullptr, kExitRefused},  // cut at 4096 bytes with "…"
        {"http-500", nullptr, kExitNotTaskList},
        {"not-json", nullptr, kExitNotTaskList},
        {"normal",
         [](sim::SimServer& s) {
             s.QueueReply(sim::Endpoint::TaskList, {.body = {}, .fillerBytes = (16u << 20) + 1});
         },
         kExitRequestFailed},
        {"normal", [](sim::SimServer& s) { s.QueueReply(sim::Endpoint::TaskList, {.body = ""}); },
         kExitNotTaskList},
    };
    int account = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        ++account;

        ASSERT_TRUE(sim.SetScenario(c.scenario));
        if (c.shape)
            c.shape(sim);
        sim.ClearRequests();
        const std::size_t linesBefore = LogLines().size();
        const std::size_t pausesBefore = dueTimes.size();
        const std::string windowCookie = "session=w" + std::to_string(account);
        Run(windowCookie);
        const Lines all = LogLines();
        const Lines windowLines(all.begin() + static_cast<std::ptrdiff_t>(linesBefore), all.end());
        const std::size_t windowPauses = dueTimes.size() - pausesBefore;
        Lines windowRequests;
        for (const sim::RecordedRequest& r : sim.Requests())
            windowRequests.push_back(Seen(r, windowCookie));

        ASSERT_TRUE(sim.SetScenario(c.scenario));
        if (c.shape)
            c.shape(sim);
        sim.ClearRequests();
        const std::string checkCookie = "session=c" + std::to_string(account);
        CheckRun check(sim, checkCookie);
        ASSERT_TRUE(check.process->Wait());
        Lines checkRequests;
        for (const sim::RecordedRequest& r : sim.Requests())
            checkRequests.push_back(Seen(r, checkCookie));

        EXPECT_EQ(check.process->Status(), c.status) << check.process->Err();
        EXPECT_EQ(check.process->OutLines(), windowLines);
        EXPECT_FALSE(windowLines.empty());
        EXPECT_EQ(checkRequests, windowRequests);
        // The window's pauses were hooked away; the command's are the real seconds.
        EXPECT_GE(check.process->Elapsed(), std::chrono::seconds(windowPauses));
    }
}

// A stop ends the run at once, in a pause or in a request that is never answered: the
// process exits with its own status, long before the pause or the request would have ended,
// and no request follows.
TEST(CheckCommandStop, SignalEndsTheRunAtOnceWithoutAnotherRequest) {
    struct Case {
        const char* name;
        int signal;
        const char* scenario;
        std::size_t requests;  // the stop comes once the service has seen these
        std::size_t lines;
    } cases[] = {
        {"SIGTERM in a pause", SIGTERM, "all-false=12", 2, 2},
        {"SIGINT in a pause", SIGINT, "all-false=12", 2, 2},
        {"SIGTERM in a silent request", SIGTERM, "silent", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(60)}};
        ASSERT_TRUE(sim.Start());
        ASSERT_TRUE(sim.SetScenario(c.scenario));
        CheckRun check(sim, "session=s");
        ASSERT_TRUE(sim.WaitForRequests(c.requests, 20s));
        std::this_thread::sleep_for(150ms);  // well inside the pause or the request
        ASSERT_EQ(sim.Requests().size(), c.requests);
        const auto signalled = std::chrono::steady_clock::now();
        check.process->Signal(c.signal);
        ASSERT_TRUE(check.process->Wait(10s));
        EXPECT_LT(check.process->Ended() - signalled, 800ms) << "not at once";
        EXPECT_EQ(check.process->Status(), kExitStopped) << check.process->Err();
        EXPECT_EQ(check.process->OutLines().size(), c.lines);
        EXPECT_NE(check.process->Err().find("stopped"), std::string::npos);
        std::this_thread::sleep_for(1200ms);  // longer than the pause it was in
        EXPECT_EQ(sim.Requests().size(), c.requests);
    }
}

// Each bad input gives its message on standard error and its status, and no request.
TEST(CheckCommandInput, BadInputsGiveAMessageAndAStatus) {
    sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(60)}};
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(sim.SetScenario("all-true"));
    TempDir dir;
    const std::string good = dir.File("good"), open = dir.File("open"), group = dir.File("group"),
                      empty = dir.File("empty"), binary = dir.File("binary"),
                      lines = dir.File("lines"), piped = dir.File("piped"),
                      writeOnly = dir.File("write-only"), folder = dir.Path();
    WriteWholeFile(good, "session=g\n", 0600);
    WriteWholeFile(open, "session=g\n", 0644);
    WriteWholeFile(group, "session=g\n", 0640);
    WriteWholeFile(empty, "", 0600);
    WriteWholeFile(binary,
                   std::string("\x7F"
                               "ELF\0\0",
                               6),
                   0600);
    WriteWholeFile(lines, "session=g\nsecond=line\n", 0600);
    WriteWholeFile(piped, "session=p\n", 0644);  // standard input: no owner rule
    WriteWholeFile(writeOnly, "session=g\n", 0200);
    const std::string service = sim.BaseUrl();
    using Input = ProgramProcess::Input;
    struct Case {
        Lines args;
        Input input;
        std::string inputFile;
        int status;
        std::string err;  // a part of standard error
        std::string out;  // a part of standard output
        std::string binary = QELVO_BINARY;
    } cases[] = {
        {{"--check", "--cookie-file", dir.File("missing"), "--service", service},
         Input::kNull,
         "",
         kExitCookie,
         dir.File("missing") + " does not exist",
         ""},
        {{"--check", "--cookie-file", folder, "--service", service},
         Input::kNull,
         "",
         kExitCookie,
         "is a folder",
         ""},
        {{"--check", "--cookie-file", empty, "--service", service},
         Input::kNull,
         "",
         kExitCookie,
         "is empty",
         ""},
        {{"--check", "--cookie-file", binary, "--service", service},
         Input::kNull,
         "",
         kExitCookie,
         "one line of text",
         ""},
        {{"--check", "--cookie-file", lines, "--service", service},
         Input::kNull,
         "",
         kExitCookie,
         "one line of text",
         ""},
        {{"--check", "--cookie-file", open, "--service", service},
         Input::kNull,
         "",
         kExitCookie,
         "chmod 600 " + open,
         ""},
        {{"--check", "--cookie-file", group, "--service", service},
         Input::kNull,
         "",
         kExitCookie,
         "chmod 600 " + group,
         ""},
        {{"--check", "--cookie-file", "-", "--service", service},
         Input::kClosed,
         "",
         kExitCookie,
         "standard input is closed",
         ""},
        {{"--check", "--cookie-file", "-", "--service", service},
         Input::kNull,
         "",
         kExitCookie,
         "standard input is empty",
         ""},
        {{"--check", "--cookie", "session=g", "--service", service},
         Input::kNull,
         "",
         kExitUsage,
         "there is no --cookie option",
         ""},
        {{"--check", "--cookie-file", good, "--service", "http://127.0.0.1:0"},
         Input::kNull,
         "",
         kExitUsage,
         "usage: qelvo",
         ""},
        {{"--check", "--cookie-file", good, "--frobnicate"},
         Input::kNull,
         "",
         kExitUsage,
         "unknown option: --frobnicate",
         ""},
        {{"--help"}, Input::kNull, "", kExitDone, "", "There is no --cookie option"},
        {{"--version"}, Input::kNull, "", kExitDone, "", std::string("qelvo ") + kVersion + "\n"},
        // The good ways in, for contrast: a private file, and a pipe whatever its file's mode.
        {{"--check", "--cookie-file", good, "--service", service},
         Input::kNull,
         "",
         kExitDone,
         "",
         "检测完成"},
        {{"--check", "--cookie-file", "-", "--service", service},
         Input::kFile,
         piped,
         kExitDone,
         "",
         "检测完成"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The program copied alone, without the engine child it runs answers in.
    const std::string alone = dir.File("qelvo");
    std::filesystem::copy_file(QELVO_BINARY, alone);
    all.push_back({{"--check", "--cookie-file", good, "--service", service},
                   Input::kNull,
                   "",
                   kExitEngine,
                   "qelvo-script is missing",
                   "",
                   alone});
    if (::geteuid() != 0)  // root reads any file
        all.push_back({{"--check", "--cookie-file", writeOnly, "--service", service},
                       Input::kNull,
                       "",
                       kExitCookie,
                       "cannot be read: Permission denied",
                       ""});
    for (const Case& c : all) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        sim.ClearRequests();
        ProgramProcess process(c.binary, c.args, c.input, c.inputFile);
        ASSERT_TRUE(process.Wait());
        EXPECT_EQ(process.Status(), c.status) << process.Err();
        EXPECT_NE(process.Err().find(c.err), std::string::npos) << process.Err();
        EXPECT_NE(process.Out().find(c.out), std::string::npos) << process.Out();
        if (c.status != kExitDone) {
            EXPECT_EQ(process.Out(), "");
            EXPECT_TRUE(sim.Requests().empty());
        }
    }
}

}  // namespace
}  // namespace qelvo::app::testing
