// `qelvo --check`, the real binary without any display, against the window: the same
// scenarios give the same lines and the same requests. Then its bad inputs and its stops.
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>

#include <filesystem>

#include "app/cli/Main.h"
#include "app/cli/Unattended.h"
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
        {"chinese-message", nullptr, kExitServiceFailed},    // busy: not about the login
        {"long-message=5000", nullptr, kExitServiceFailed},  // cut at 4096 bytes with "…"
        {"http-500", nullptr, kExitServiceFailed},
        {"not-json", nullptr, kExitServiceFailed},
        {"normal",
         [](sim::SimServer& s) {
             s.QueueReply(sim::Endpoint::TaskList, {.body = {}, .fillerBytes = (16u << 20) + 1});
         },
         kExitRequestFailed},
        {"normal", [](sim::SimServer& s) { s.QueueReply(sim::Endpoint::TaskList, {.body = ""}); },
         kExitServiceFailed},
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
        int status = kExitStopped;
    } cases[] = {
        {"SIGTERM in a pause", SIGTERM, "all-false=12", 2, 2},
        {"SIGINT in a pause", SIGINT, "all-false=12", 2, 2},
        {"SIGTERM in a silent request", SIGTERM, "silent", 1, 0},
        {"SIGHUP in a pause", SIGHUP, "all-false=12", 2, 2, kExitHangUp},
        {"SIGHUP in a silent request", SIGHUP, "silent", 1, 0, kExitHangUp},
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
        EXPECT_EQ(check.process->Status(), c.status) << check.process->Err();
        EXPECT_EQ(check.process->OutLines().size(), c.lines);
        EXPECT_NE(check.process->Err().find("stopped"), std::string::npos);
        std::this_thread::sleep_for(1200ms);  // longer than the pause it was in
        EXPECT_EQ(sim.Requests().size(), c.requests);
    }
}

// Output that can no longer be written ends the run at once, before another request: a reader
// that went away (`| head -1`) quietly, any other failure with a message and a status of its
// own. Unseen, the run would otherwise go on for its whole length and end with 0.
TEST(CheckCommandOutput, UnwritableOutputEndsTheRunAtOnce) {
    sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(60)}};
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(sim.SetScenario("all-false=12"));  // 8 lines and pauses if nothing stops it
    TempDir dir;
    const std::string cookie = dir.File("cookie");
    WriteWholeFile(cookie, "session=o\n", 0600);
    const Lines check{"--check", "--cookie-file", cookie, "--service", sim.BaseUrl()};
    using Output = ProgramProcess::Output;
    struct Case {
        const char* name;
        Lines args;
        Output output;
        int status;
        std::string err;  // all of standard error
    } cases[] = {
        {"check, no reader", check, Output::kNoReader, kExitBrokenPipe, ""},
        {"check, full disk", check, Output::kFull, kExitOutput,
         "qelvo: standard output cannot be written: No space left on device\n"},
        {"check, closed", check, Output::kClosed, kExitOutput,
         "qelvo: standard output cannot be written: the stream is closed\n"},
        {"help, full disk",
         {"--help"},
         Output::kFull,
         kExitOutput,
         "qelvo: standard output cannot be written: No space left on device\n"},
        {"version, closed",
         {"--version"},
         Output::kClosed,
         kExitOutput,
         "qelvo: standard output cannot be written: the stream is closed\n"},
        {"version, no reader", {"--version"}, Output::kNoReader, kExitBrokenPipe, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearRequests();
        ProgramProcess process(QELVO_BINARY, c.args, ProgramProcess::Input::kNull, "", c.output);
        ASSERT_TRUE(process.Wait(20s));
        EXPECT_EQ(process.Status(), c.status);
        EXPECT_EQ(process.Err(), c.err);
        std::this_thread::sleep_for(c.args == check ? 1200ms : 0ms);  // past a pause
        EXPECT_EQ(sim.Requests().size(), c.args == check ? 1u : 0u) << "a request followed";
    }
}

// A scheduled run started without any output, as the Task Scheduler starts one, is no failure:
// it does the whole run and keeps its lines in the last-run log. Output that fails while written
// still ends it.
TEST(CheckCommandOutput, AScheduledRunNeedsNoOutput) {
    sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(60)}};
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(sim.SetScenario("all-true"));
    TempDir dir;
    const std::string home = dir.File("home");
    std::filesystem::create_directories(home + "/.config/qelvo");
    std::filesystem::permissions(home + "/.config/qelvo", std::filesystem::perms::owner_all);
    WriteWholeFile(home + "/.config/qelvo/cookie", "session=s\n", 0600);
    const Lines env{"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                    "XDG_STATE_HOME=" + home + "/.local/state", "DBUS_SESSION_BUS_ADDRESS="};
    const Lines scheduled{"--check", "--stored-cookie", "--scheduled", "--service", sim.BaseUrl()};
    using Output = ProgramProcess::Output;
    const struct {
        Output output;
        int status;
    } cases[] = {{Output::kClosed, kExitDone}, {Output::kFull, kExitOutput}};
    for (const auto& c : cases) {
        ProgramProcess process(QELVO_BINARY, scheduled, ProgramProcess::Input::kNull, "", c.output,
                               env);
        ASSERT_TRUE(process.Wait(20s));
        EXPECT_EQ(process.Status(), c.status) << process.Err();
    }
    // The log is the full-disk run's, begun anew: its first line, then the message that ended it.
    const std::string log = ReadWholeFile(home + "/.local/state/qelvo/last-run.log");
    EXPECT_TRUE(log.starts_with(">>> 获取任务进度成功")) << log;
    EXPECT_NE(log.find("qelvo: standard output cannot be written"), std::string::npos) << log;
}

// `qelvo ARGS` on a pseudo-terminal of its own (standard input and error; standard output to
// a file), without any display.
class AtTerminal {
  public:
    explicit AtTerminal(const Lines& args) {
        std::vector<std::string> store{QELVO_BINARY};
        store.insert(store.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : store)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string out = dir_.File("out");
        pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~AtTerminal() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0)
            ::close(master_);
    }
    /// Reads what the terminal shows until it shows `text` (true) or 10 s have passed.
    bool WaitFor(const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (shown_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !ReadSome(100))
                return false;
        }
        return true;
    }
    void Type(const std::string& keys) {
        ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    /// Waits for the program's end, reading the terminal meanwhile; its status as
    /// ProgramProcess gives it, or -1 after 20 s.
    int Wait() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (status_ < 0 && std::chrono::steady_clock::now() < deadline) {
            (void)ReadSome(50);
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_)
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        }
        while (ReadSome(0)) {
        }
        return status_;
    }
    [[nodiscard]] bool Echoes() const {
        termios settings{};
        return ::tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO);
    }
    [[nodiscard]] const std::string& Shown() const { return shown_; }
    [[nodiscard]] std::string Out() const { return ReadWholeFile(dir_.File("out")); }

  private:
    bool ReadSome(int timeoutMs) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            return timeoutMs > 0 && p.revents == 0;  // nothing yet: keep waiting
        char buffer[512];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        shown_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    TempDir dir_;
    int master_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    std::string shown_;
};

// Standard input at a terminal: the cookie is asked for on standard error and read as one line
// with the echo off, as a password is; a Ctrl+C at the prompt ends the program with the
// terminal's echo back on.
TEST(CheckCommandTerminal, TheCookieIsAskedForAndNotShown) {
    sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(60)}};
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(sim.SetScenario("all-true"));
    const Lines args{"--check", "--cookie-file", "-", "--service", sim.BaseUrl()};
    const std::string prompt =
        "Paste the account's session cookie (it is not shown) and press Enter: ";
    {
        AtTerminal terminal(args);
        ASSERT_TRUE(terminal.WaitFor(prompt)) << terminal.Shown();
        EXPECT_FALSE(terminal.Echoes());
        terminal.Type(" session=secret\n");
        EXPECT_EQ(terminal.Wait(), kExitDone) << terminal.Shown();
        EXPECT_EQ(terminal.Shown().find("secret"), std::string::npos) << terminal.Shown();
        EXPECT_NE(terminal.Out().find("检测完成"), std::string::npos) << terminal.Out();
        EXPECT_TRUE(terminal.Echoes());
        ASSERT_EQ(sim.Requests().size(), 2u);
        EXPECT_NE(sim.Requests()[0].head.find("Cookie: session=secret\r\n"), std::string::npos);
    }
    {
        AtTerminal terminal(args);
        ASSERT_TRUE(terminal.WaitFor(prompt)) << terminal.Shown();
        terminal.Type("sess\x03");
        EXPECT_EQ(terminal.Wait(), 1000 + SIGINT);
        EXPECT_TRUE(terminal.Echoes());
    }
    {
        AtTerminal terminal(args);  // Enter alone: nothing was pasted
        ASSERT_TRUE(terminal.WaitFor(prompt)) << terminal.Shown();
        terminal.Type("\n");
        EXPECT_EQ(terminal.Wait(), kExitCookie);
        EXPECT_NE(terminal.Shown().find("standard input is empty"), std::string::npos);
    }
    EXPECT_EQ(sim.Requests().size(), 2u);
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
                      writeOnly = dir.File("write-only"), folder = dir.Path(),
                      blanks = dir.File("blanks"), utf16 = dir.File("utf16"), gbk = dir.File("gbk"),
                      spaced = dir.File("it's open"), fifo = dir.File("fifo"),
                      theirs = dir.File("theirs"), leftover = dir.File("leftover");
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
    WriteWholeFile(blanks, " \t \n", 0600);
    WriteWholeFile(utf16, std::string("\xFF\xFEs\0=\0g\0\r\0\n\0", 12), 0600);
    WriteWholeFile(gbk, "session=\xD6\xD0\n", 0600);
    WriteWholeFile(spaced, "session=g\n", 0644);
    WriteWholeFile(leftover, " session=g \n\n", 0600);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // nobody ever writes to it
    WriteWholeFile(theirs, "session=g\n", 0600);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    }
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
        {{"--check", "--cookie-file", blanks, "--service", service},
         Input::kNull,
         "",
         kExitCookie,
         "is empty",
         ""},
        {{"--check", "--cookie-file", utf16, "--service", service},
         Input::kNull,
         "",
         kExitCookie,
         "is UTF-16 text (Notepad's \"Unicode\"), not UTF-8: save it again as UTF-8",
         ""},
        {{"--check", "--cookie-file", gbk, "--service", service},
         Input::kNull,
         "",
         kExitCookie,
         "is GBK text",
         ""},
        {{"--check", "--cookie-file", spaced, "--service", service},
         Input::kNull,
         "",
         kExitCookie,
         "chmod 600 '" + dir.Path() + "/it'\\''s open'\n",
         ""},
        {{"--check", "--cookie-file", fifo, "--service", service},
         Input::kNull,
         "",
         kExitCookie,
         "is a pipe or a device, not a file: give a file, or pipe the cookie in with "
         "--cookie-file -",
         ""},
        {{"--check", "--cookie-file", "/dev/null", "--service", service},
         Input::kNull,
         "",
         kExitCookie,
         "/dev/null is a pipe or a device",
         ""},
        {{"--check", "--cookie-file", "/dev/stdin", "--service", service},
         Input::kClosed,
         "",
         kExitCookie,
         "standard input is closed",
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
        {{"--check", "--cookie-file", good, "--service",
          "http://[::1]:" + std::to_string(sim.Port())},
         Input::kNull,
         "",
         kExitUsage,
         "an IPv6 address cannot be a service base",
         ""},
        {{"--check", "--cookie-file", good, "--frobnicate"},
         Input::kNull,
         "",
         kExitUsage,
         "unknown option: --frobnicate",
         ""},
        // The window, where there is no display.
        {{}, Input::kNull, "", kExitNoWindow, "there is no display to open the window on", ""},
        {{"--service", service},
         Input::kNull,
         "",
         kExitNoWindow,
         "a check runs without one: qelvo --check --cookie-file PATH\n",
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
        {{"--check", "--cookie-file", "/dev/stdin", "--service", service},
         Input::kFile,
         piped,
         kExitDone,
         "",
         "检测完成"},
        {{"--check", "--cookie-file", leftover, "--service", service},
         Input::kNull,
         "",
         kExitDone,
         "",
         "检测完成"},
        {{"--check", "--cookie-file", good, "--service", "HTTP" + service.substr(4)},
         Input::kNull,
         "",
         kExitDone,
         "",
         "检测完成"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // The program without a runnable engine child beside it: none at all, or one that may not
    // be run.
    const std::string alone = dir.File("alone"), notRunnable = dir.File("not-runnable");
    for (const std::string& folder : {alone, notRunnable}) {
        std::filesystem::create_directory(folder);
        std::filesystem::copy_file(QELVO_BINARY, folder + "/qelvo");
    }
    std::filesystem::copy_file(std::filesystem::path(QELVO_BINARY).parent_path() / "qelvo-script",
                               notRunnable + "/qelvo-script");
    ::chmod((notRunnable + "/qelvo-script").c_str(), 0644);
    for (const std::string& folder : {alone, notRunnable})
        all.push_back({{"--check", "--cookie-file", good, "--service", service},
                       Input::kNull,
                       "",
                       kExitEngine,
                       "qelvo-script beside the program is missing or cannot be run",
                       "",
                       folder + "/qelvo"});
    if (root)  // only root can give a file to another user
        all.push_back({{"--check", "--cookie-file", theirs, "--service", service},
                       Input::kNull,
                       "",
                       kExitCookie,
                       "belongs to another user",
                       ""});
    if (!root)  // root reads any file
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

    // https to the simulator's plain-HTTP port: it connects, and the handshake is what fails.
    ProgramProcess tls(
        QELVO_BINARY, {"--check", "--cookie-file", good, "--service", "https" + service.substr(4)});
    ASSERT_TRUE(tls.Wait());
    EXPECT_EQ(tls.Status(), kExitRequestFailed);
    EXPECT_NE(tls.Err().find("/api/user/active/taskList: TLS handshake failed\n"),
              std::string::npos)
        << tls.Err();
}

}  // namespace
}  // namespace qelvo::app::testing
