// `qelvo --daily`, `--daily off`, `--status` and `--check --stored-cookie`: the real program in
// a private home. This machine runs no user service manager for the tests, so the calls to the
// scheduler go to a fake `systemctl` on PATH that records them; the units it leaves are checked
// by the real `systemd-analyze --user verify`.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "app/cli/CommandLine.h"
#include "app/cli/DailyCommands.h"
#include "app/cli/Unattended.h"
#include "app/cookie/CookieForms.h"
#include "tests/app/ProgramProcess.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/SqliteShell.h"
#include "tools/qelvo-sim/SimServer.h"

namespace qelvo::app::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

// What the fake manager prints as the timer's next run.
constexpr long long kNextRunSeconds = 1797300000;

std::string LocalMinute(long long seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", std::localtime(&t));
    return text;
}

unsigned Mode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// Every file under `root`, relative, sorted.
// The daily run's files under `root`: the history of runs is the person's record and stays.
Lines FilesUnder(const std::string& root) {
    Lines files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (!e.is_directory() && e.path().filename() != "history" &&
            e.path().filename() != "history.lock")
            files.push_back(fs::relative(e.path(), root).string());
    std::sort(files.begin(), files.end());
    return files;
}

// A home shared by several runs of the program, and the fake manager.
class DailyCommandTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string home = dir.File("home");
    std::string units = home + "/.config/systemd/user";
    std::string cookie = home + "/.config/qelvo/cookie";
    std::string dropIn = units + "/qelvo-check.timer.d/daily-time.conf";
    std::string log = dir.File("log");
    std::string cookieFile = dir.File("cookie-file");

    void SetUp() override {
        fs::create_directories(dir.File("bin"));
        for (const char* folder : {"", "/.config", "/.local/state", "/run"})
            fs::create_directories(home + folder);
        fs::create_symlink(QELVO_FAKE_SYSTEMCTL, dir.File("bin/systemctl"));
        WriteWholeFile(cookieFile, "session=a\n", 0600);
    }

    // The program with `args` in the home, `env` on top; waits for it.
    std::unique_ptr<ProgramProcess> Run(const Lines& args, const Lines& env = {}) {
        auto process = Start(args, env);
        EXPECT_TRUE(process->Wait(30s));
        return process;
    }

    // The same, started.
    std::unique_ptr<ProgramProcess> Start(const Lines& args, const Lines& env = {}) {
        Lines all = {"HOME=" + home,
                     "XDG_CONFIG_HOME=" + home + "/.config",
                     "XDG_STATE_HOME=" + home + "/.local/state",
                     "XDG_RUNTIME_DIR=" + home + "/run",
                     "PATH=" + dir.File("bin") + ":/usr/bin:/bin",
                     "FAKE_LOG=" + log,
                     "FAKE_STATE=" + dir.Path()};
        all.insert(all.end(), env.begin(), env.end());
        return std::make_unique<ProgramProcess>(QELVO_BINARY, args, ProgramProcess::Input::kNull,
                                                "", ProgramProcess::Output::kFile, all);
    }

    Lines Calls() {
        Lines calls;
        std::stringstream s(ReadWholeFile(log));
        for (std::string line; std::getline(s, line);)
            calls.push_back(line);
        std::filesystem::remove(log);
        return calls;
    }
};

TEST(DailyCommandLine, NewOptionsAndTheirMisuse) {
    using Mode = CommandLine::Mode;
    struct Case {
        Lines args;
        Mode mode;
        const char* error;  // a part of it; nullptr: none
    } cases[] = {
        {{"--daily", "09:30", "--cookie-file", "/c"}, Mode::kDaily, nullptr},
        {{"--daily=7:05"}, Mode::kDaily, nullptr},  // keeps the stored cookie
        {{"--daily", "off"}, Mode::kDailyOff, nullptr},
        {{"--status"}, Mode::kStatus, nullptr},
        {{"--check", "--stored-cookie", "--scheduled"}, Mode::kCheck, nullptr},
        {{"--check", "--stored-cookie", "--service", "http://h:1"}, Mode::kCheck, nullptr},
        {{"--daily", "24:00"}, Mode::kWindow, "not a time of day (HH:MM, 00:00 to 23:59): 24:00"},
        {{"--daily", "9.30"}, Mode::kWindow, "not a time of day"},
        {{"--daily"}, Mode::kWindow, "--daily needs a time of day"},
        {{"--daily", "off", "--cookie-file", "/c"}, Mode::kWindow, "--daily off takes no"},
        {{"--daily", "09:00", "--daily", "10:00"}, Mode::kWindow, "--daily given twice"},
        {{"--daily", "09:00", "--check"}, Mode::kWindow, "go alone"},
        {{"--status", "--daily", "off"}, Mode::kWindow, "go alone"},
        {{"--daily", "09:00", "--service", "http://h:1"}, Mode::kDaily, nullptr},  // runs ask it
        {{"--daily", "off", "--service", "http://h:1"}, Mode::kWindow, "--service goes with"},
        {{"--status", "--service", "http://h:1"}, Mode::kWindow, "--service goes with"},
        {{"--stored-cookie"}, Mode::kWindow, "go with --check"},
        {{"--scheduled", "--status"}, Mode::kWindow, "go with --check"},
        {{"--check", "--stored-cookie", "--cookie-file", "/c"}, Mode::kWindow, "one of them"},
        {{"--check", "--scheduled"}, Mode::kWindow, "--check needs --cookie-file"},
        {{"--ping", "https://hc.example/abc"}, Mode::kPing, nullptr},
        {{"--ping=http://127.0.0.1:8080/p?k=1"}, Mode::kPing, nullptr},
        {{"--ping", "-"}, Mode::kPing, nullptr},
        {{"--ping", "off"}, Mode::kPingOff, nullptr},
        {{"--ping"}, Mode::kWindow, "--ping needs a URL"},
        {{"--ping", "ftp://hc.example/abc"}, Mode::kWindow, "not a ping URL"},
        {{"--ping", "https://hc.example/a b"}, Mode::kWindow, "not a ping URL"},
        {{"--ping", "off", "--ping", "off"}, Mode::kWindow, "--ping given twice"},
        {{"--ping", "off", "--status"}, Mode::kWindow, "--ping goes alone"},
        {{"--check", "--stored-cookie", "--ping", "off"}, Mode::kWindow, "--ping goes alone"},
        {{"--check", "--cookie-from", "firefox"}, Mode::kCheck, nullptr},
        {{"--check", "--cookie-from=firefox:Work Profile"}, Mode::kCheck, nullptr},
        {{"--daily", "09:30", "--cookie-from", "firefox:/p/x.default"}, Mode::kDaily, nullptr},
        {{"--check", "--cookie-from", "chrome"}, Mode::kWindow, "takes firefox or firefox:"},
        {{"--check", "--cookie-from", "firefox:"}, Mode::kWindow, "takes firefox or firefox:"},
        {{"--check", "--cookie-from"}, Mode::kWindow, "takes firefox or firefox:"},
        {{"--check", "--cookie-from", "firefox", "--cookie-from", "firefox"},
         Mode::kWindow,
         "--cookie-from given twice"},
        {{"--check", "--cookie-from", "firefox", "--cookie-file", "/c"},
         Mode::kWindow,
         "give one of them"},
        {{"--check", "--cookie-from", "firefox", "--stored-cookie"},
         Mode::kWindow,
         "give one of them"},
        {{"--daily", "09:30", "--cookie-from", "firefox", "--cookie-file", "/c"},
         Mode::kWindow,
         "give one of them"},
        {{"--daily", "off", "--cookie-from", "firefox"}, Mode::kWindow, "--daily off takes no"},
        {{"--status", "--cookie-from", "firefox"}, Mode::kWindow, "--cookie-from goes with"},
        {{"--cookie-from", "firefox"}, Mode::kWindow, "--cookie-from goes with"},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv{"qelvo"};
        for (const std::string& a : c.args)
            argv.push_back(a.c_str());
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const CommandLine parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
        if (c.error) {
            EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
            continue;
        }
        EXPECT_EQ(parsed.error, "");
        EXPECT_EQ(parsed.mode, c.mode);
    }
}

TEST(DailyStatus, TheStateAtAGlance) {
    DailyState state;
    state.time = DailyTime{9, 30};
    state.nextRun = "2026-12-15 09:41";
    state.cookieStored = true;
    state.cookiePlace = "/h/.config/qelvo/cookie";
    state.attention = Attention::kBrokenInstall;
    state.problem = "/h/.local/state/qelvo/history: not a history of this program";
    RunRecord failed;
    failed.start = std::chrono::system_clock::now();
    failed.end = failed.start + 185s;
    failed.scheduled = true;
    failed.status = 3;
    failed.attempts = 4;
    failed.activityBefore = "20";
    failed.failure = "POST https://api.qelvo.com/x: timed out";
    RunRecord done;
    done.start = failed.start - 24h;
    done.end = done.start + 9s;
    done.activityBefore = "10";
    done.activityAfter = "70";
    state.lastRuns = {failed, done};
    state.lastRunLog = "/h/.local/state/qelvo/last-run.log";
    const Lines lines = StatusLines(state);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0],
              "Daily run:  every day at 09:30 (up to 30 min later), next 2026-12-15 09:41");
    EXPECT_EQ(lines[1], "Cookie:     kept in /h/.config/qelvo/cookie");
    EXPECT_TRUE(
        lines[2].starts_with("Attention:  Qelvo cannot run. The daily run found the "
                             "installation broken"))
        << lines[2];
    EXPECT_EQ(lines[3], "Problem:    " + state.problem);
    EXPECT_EQ(lines[4], "Last scheduled run's lines: " + state.lastRunLog);
    EXPECT_EQ(lines[6].substr(0, 20), "  started           ");
    // Columns line up under the header whatever the values.
    const std::size_t status = lines[6].find("status"), tries = lines[6].find("tries");
    EXPECT_EQ(lines[7].substr(status, 25), "3 request failed         ");
    EXPECT_EQ(lines[7].substr(status - 19, 19), "3 min   scheduled  ");
    EXPECT_EQ(lines[7].substr(status + 25), "20 -> ?       4");
    EXPECT_EQ(lines[7].size(), tries + 1);
    EXPECT_EQ(lines[8], "    POST https://api.qelvo.com/x: timed out");
    EXPECT_EQ(lines[9].substr(status - 19),
              "9 s     by hand    0 done                   10 -> 70      1");

    const Lines empty = StatusLines(DailyState());
    EXPECT_EQ(empty, (Lines{"Daily run:  not set up (qelvo --daily HH:MM --cookie-file PATH)",
                            "Cookie:     none stored", "No runs recorded yet."}));
}

// Set up, shown, changed, removed: the files, their modes and the manager's calls.
TEST_F(DailyCommandTest, SetUpShowChangeAndRemove) {
    auto setUp = Run({"--daily", "09:30", "--cookie-file", cookieFile});
    ASSERT_EQ(setUp->Status(), kExitDone) << setUp->Err();
    const std::string out = setUp->Out();
    EXPECT_NE(out.find("every day at 09:30"), std::string::npos) << out;
    EXPECT_NE(out.find("kept in " + cookie), std::string::npos) << out;
    EXPECT_NE(out.find("Next run: " + LocalMinute(kNextRunSeconds)), std::string::npos) << out;
    EXPECT_EQ(out.find("session=a"), std::string::npos) << "never the cookie";
    EXPECT_EQ(ReadWholeFile(cookie), "session=a\n");
    EXPECT_EQ(Mode(cookie), 0600u);
    EXPECT_EQ(Mode(home + "/.config/qelvo"), 0700u);
    EXPECT_NE(ReadWholeFile(dropIn).find("\nOnCalendar=\nOnCalendar=*-*-* 09:30:00\n"),
              std::string::npos);
    EXPECT_NE(ReadWholeFile(units + "/qelvo-check.service")
                  .find("ExecStart=\"" + std::string(QELVO_BINARY) +
                        "\" \"--check\" \"--stored-cookie\" \"--scheduled\"\n"),
              std::string::npos);
    const Lines calls = Calls();
    const Lines tail(calls.end() - 3 - 3, calls.end() - 3);  // before the next-run query
    EXPECT_EQ(tail, (Lines{"--user daemon-reload", "--user enable qelvo-check.timer",
                           "--user restart qelvo-check.timer"}));

    // The real checker reads the units with the drop-in, as the user's manager would.
    {
        auto verify = std::make_unique<ProgramProcess>(
            "/usr/bin/systemd-analyze",
            Lines{"--user", "verify", units + "/qelvo-check.timer", units + "/qelvo-check.service"},
            ProgramProcess::Input::kNull, "", ProgramProcess::Output::kFile,
            Lines{"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                  "XDG_RUNTIME_DIR=" + home + "/run"});
        ASSERT_TRUE(verify->Wait(60s));
        EXPECT_EQ(verify->Status(), 0) << verify->Err();
        EXPECT_EQ(verify->Err() + verify->Out(), "") << "a warning is a fault too";
    }

    auto status = Run({"--status"});
    EXPECT_EQ(status->Status(), kExitDone) << status->Err();
    EXPECT_NE(status->Out().find("every day at 09:30 (up to 30 min later), next " +
                                 LocalMinute(kNextRunSeconds)),
              std::string::npos)
        << status->Out();
    EXPECT_NE(status->Out().find("Cookie:     kept in " + cookie), std::string::npos);
    // Storing it started a new state, as the list of runs says.
    EXPECT_NE(status->Out().find("a new cookie stored"), std::string::npos) << status->Out();

    // A schedule whose cookie is gone cannot start a run: said before the next run fails.
    const std::string kept = ReadWholeFile(cookie);
    fs::remove(cookie);
    auto noCookie = Run({"--status"});
    EXPECT_NE(noCookie->Out().find("Attention:  Qelvo: the daily run has no cookie"),
              std::string::npos)
        << noCookie->Out();
    WriteWholeFile(cookie, kept, 0600);

    // Again without a cookie file: a new time, the stored cookie kept.
    auto change = Run({"--daily", "7:05"});
    ASSERT_EQ(change->Status(), kExitDone) << change->Err();
    EXPECT_NE(ReadWholeFile(dropIn).find("OnCalendar=*-*-* 07:05:00\n"), std::string::npos);
    EXPECT_EQ(ReadWholeFile(cookie), "session=a\n");
    (void)Calls();

    auto off = Run({"--daily", "off"});
    ASSERT_EQ(off->Status(), kExitDone) << off->Err();
    EXPECT_EQ(off->Out(), "Daily run removed, and the stored cookie with it.\n");
    const Lines offCalls = Calls();
    EXPECT_NE(std::find(offCalls.begin(), offCalls.end(), "--user disable --now qelvo-check.timer"),
              offCalls.end());
    EXPECT_EQ(FilesUnder(home), Lines{}) << "nothing of the daily run is left";
    // Again: it says so rather than claim a removal.
    auto again = Run({"--daily", "off"});
    EXPECT_EQ(again->Status(), kExitDone);
    EXPECT_EQ(again->Out(),
              "Nothing to remove: no daily run was set up, and no cookie was stored.\n");
    auto gone = Run({"--status"});
    EXPECT_NE(gone->Out().find("Daily run:  not set up"), std::string::npos) << gone->Out();
    EXPECT_NE(gone->Out().find("Cookie:     none stored"), std::string::npos);
}

// A `--daily` that cannot finish leaves what was there before: no cookie without a schedule,
// no schedule without a cookie.
TEST_F(DailyCommandTest, AllOrNothing) {
    struct Case {
        const char* name;
        Lines env;
        const char* err;
    } cases[] = {
        {"no user manager", {"FAKE_NOMANAGER=1"}, "no user service manager runs"},
        {"enable refused", {"FAKE_FAIL=enable"}, "refused `systemctl --user enable`"},
        {"restart refused", {"FAKE_FAIL=restart"}, "refused `systemctl --user restart`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // On a fresh home: nothing at all is left.
        auto fresh = Run({"--daily", "09:30", "--cookie-file", cookieFile}, c.env);
        EXPECT_EQ(fresh->Status(), kExitDailySetUp);
        EXPECT_NE(fresh->Err().find(c.err), std::string::npos) << fresh->Err();
        EXPECT_EQ(FilesUnder(home), Lines{});
        EXPECT_FALSE(fs::exists(dir.File("enabled")));

        // Over a working set-up: the old cookie and the old time stay.
        ASSERT_EQ(Run({"--daily", "06:00", "--cookie-file", cookieFile})->Status(), kExitDone);
        const std::string before = ReadWholeFile(dropIn);
        WriteWholeFile(dir.File("new"), "session=new\n", 0600);
        auto replace = Run({"--daily", "11:00", "--cookie-file", dir.File("new")}, c.env);
        EXPECT_EQ(replace->Status(), kExitDailySetUp);
        EXPECT_EQ(ReadWholeFile(cookie), "session=a\n");
        EXPECT_EQ(ReadWholeFile(dropIn), before);
        ASSERT_EQ(Run({"--daily", "off"})->Status(), kExitDone);
        (void)Calls();
    }
}

// A stop request (Ctrl+C, SIGTERM, the terminal gone) while the manager is being told waits for
// the change: all of it is made, never a cookie without its schedule or a schedule without its
// cookie.
TEST_F(DailyCommandTest, AStopDuringTheChangeLeavesNoHalfState) {
    const auto signalDuring = [this](const Lines& args, const char* slowVerb, int signal) {
        fs::remove(dir.File("slow"));
        auto process = Start(args, {std::string("FAKE_SLOW=") + slowVerb});
        for (int i = 0; i < 1000 && !fs::exists(dir.File("slow")); ++i)
            std::this_thread::sleep_for(10ms);
        EXPECT_TRUE(fs::exists(dir.File("slow"))) << "the manager was never told";
        process->Signal(signal);
        EXPECT_TRUE(process->Wait(30s));
        return process;
    };
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        auto setUp =
            signalDuring({"--daily", "09:30", "--cookie-file", cookieFile}, "enable", signal);
        EXPECT_EQ(setUp->Status(), kExitDone) << setUp->Err();
        EXPECT_EQ(ReadWholeFile(cookie), "session=a\n");
        EXPECT_NE(ReadWholeFile(dropIn).find("OnCalendar=*-*-* 09:30:00\n"), std::string::npos);
        EXPECT_TRUE(fs::exists(dir.File("enabled")));

        auto off = signalDuring({"--daily", "off"}, "disable", signal);
        EXPECT_EQ(off->Status(), kExitDone) << off->Err();
        EXPECT_EQ(FilesUnder(home), Lines{});
        EXPECT_FALSE(fs::exists(dir.File("enabled")));
    }
}

// What cannot become a stored cookie is refused before anything changes.
TEST_F(DailyCommandTest, BadCookiesAndForeignUnitsAreRefused) {
    WriteWholeFile(dir.File("open"), "session=a\n", 0644);
    WriteWholeFile(dir.File("lines"), "a\nb\n", 0600);
    struct Case {
        Lines args;
        int status;
        const char* err;
    } cases[] = {
        {{"--daily", "09:00", "--cookie-file", dir.File("open")}, kExitCookie, "chmod 600"},
        {{"--daily", "09:00", "--cookie-file", dir.File("lines")}, kExitCookie, "one line"},
        {{"--daily", "09:00", "--cookie-file", dir.File("none")}, kExitCookie, "does not exist"},
        {{"--daily", "09:00"}, kExitCookie, "no cookie is stored"},
        {{"--daily", "09:00", "--cookie-file", "-"}, kExitCookie, "standard input"},  // /dev/null
        {{"--daily", "9"}, kExitUsage, "not a time of day"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        auto run = Run(c.args);
        EXPECT_EQ(run->Status(), c.status);
        EXPECT_NE(run->Err().find(c.err), std::string::npos) << run->Err();
        EXPECT_EQ(FilesUnder(home), Lines{});
    }
    // A unit of the person's own is never overwritten.
    fs::create_directories(units);
    WriteWholeFile(units + "/qelvo-check.service", "[Service]\nExecStart=/bin/true\n", 0644);
    auto run = Run({"--daily", "09:00", "--cookie-file", cookieFile});
    EXPECT_EQ(run->Status(), kExitDailySetUp);
    EXPECT_NE(run->Err().find("is not one --daily wrote"), std::string::npos) << run->Err();
    EXPECT_EQ(ReadWholeFile(units + "/qelvo-check.service"), "[Service]\nExecStart=/bin/true\n");
    EXPECT_FALSE(fs::exists(cookie));
}

// Without a fake on PATH: the machine's own systemctl, which finds no manager in the private
// runtime folder. A plain message, status 8, nothing left.
TEST(DailyCommandNoManager, RealSystemctlWithoutAManagerLeavesNothing) {
    TempDir dir;
    WriteWholeFile(dir.File("cookie"), "session=a\n", 0600);
    ProgramProcess run(QELVO_BINARY, {"--daily", "09:00", "--cookie-file", dir.File("cookie")});
    ASSERT_TRUE(run.Wait(30s));
    EXPECT_EQ(run.Status(), kExitDailySetUp);
    EXPECT_NE(run.Err().find("no user service manager runs for this session"), std::string::npos)
        << run.Err();
    EXPECT_EQ(FilesUnder(run.Home()), Lines{});
}

// --check --stored-cookie runs with what --daily stored; none stored is the cookie status.
// The cookie is stored as itself whatever form it came in; what its source said of its end is
// kept beside it and told by --status, and a source without dates or --daily off leaves none.
TEST_F(DailyCommandTest, StatusTellsWhenTheStoredCookieEnds) {
    const std::string ends = home + "/.config/qelvo/cookie-ends";
    struct Case {
        const char* name;
        std::string file;
        std::string stored;
        std::string status;  // the --status line of the cookie
    } cases[] = {
        {"cookies.txt",
         "# Netscape HTTP Cookie File\n.qelvo.com\tTRUE\t/\tTRUE\t4133980800\tsession\ta\n"
         "api.qelvo.com\tFALSE\t/\tFALSE\t4102444800\tuid\t7\n"
         "www.qelvo.com\tFALSE\t/\tFALSE\t0\tw\tx\n",
         "session=a; uid=7\n",
         "Cookie:     kept in " + cookie + ", expires on 2100-01-01 00:00 UTC"},
        {"JSON of session cookies",
         "[{\"name\": \"session\", \"value\": \"b\", \"domain\": \".qelvo.com\", \"session\": "
         "true}]",
         "session=b\n", "Cookie:     kept in " + cookie + ", ends with the browser session"},
        {"a bare cookie says nothing of its end", "session=c\n", "session=c\n",
         "Cookie:     kept in " + cookie},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWholeFile(cookieFile, c.file, 0600);
        const auto setUp = Run({"--daily", "09:00", "--cookie-file", cookieFile});
        EXPECT_EQ(setUp->Status(), 0) << setUp->Err();
        EXPECT_EQ(ReadWholeFile(cookie), c.stored);
        const Lines status = Run({"--status"})->OutLines();
        ASSERT_GE(status.size(), 2u);
        EXPECT_EQ(status[1], c.status);
    }
    // Within the warning --status says so, as the notice would, with the date.
    const std::int64_t soon =
        (std::chrono::system_clock::now() + std::chrono::days(2)).time_since_epoch() / 1s;
    WriteWholeFile(cookieFile,
                   "# Netscape HTTP Cookie File\n.qelvo.com\tTRUE\t/\tTRUE\t" +
                       std::to_string(soon) + "\tsession\ta\n",
                   0600);
    EXPECT_EQ(Run({"--daily", "09:00", "--cookie-file", cookieFile})->Status(), 0);
    const Lines status = Run({"--status"})->OutLines();
    ASSERT_GE(status.size(), 3u);
    EXPECT_EQ(status[1], "Cookie:     kept in " + cookie + ", expires on " + UtcMinute(soon));
    const auto attention = std::find_if(status.begin(), status.end(), [](const std::string& l) {
        return l.starts_with("Attention:  ");
    });
    ASSERT_NE(attention, status.end());
    EXPECT_TRUE(
        attention->starts_with("Attention:  Qelvo: the cookie expires soon. The stored "
                               "cookie's expiry date is " +
                               UtcMinute(soon) + ","))
        << *attention;

    WriteWholeFile(cookieFile, cases[0].file, 0600);
    EXPECT_EQ(Run({"--daily", "09:00", "--cookie-file", cookieFile})->Status(), 0);
    EXPECT_TRUE(fs::exists(ends));
    EXPECT_EQ(Run({"--daily", "off"})->Status(), 0);
    EXPECT_FALSE(fs::exists(ends));
}

TEST_F(DailyCommandTest, CheckWithTheStoredCookie) {
    sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(60)}};
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(sim.SetScenario("all-true"));
    auto none = Run({"--check", "--stored-cookie", "--service", sim.BaseUrl()});
    EXPECT_EQ(none->Status(), kExitCookie);
    EXPECT_NE(none->Err().find("no cookie is stored: set up the daily run with qelvo --daily"),
              std::string::npos)
        << none->Err();
    EXPECT_TRUE(sim.Requests().empty());

    ASSERT_EQ(Run({"--daily", "09:30", "--cookie-file", cookieFile})->Status(), kExitDone);
    auto check = Run({"--check", "--stored-cookie", "--service", sim.BaseUrl()});
    EXPECT_EQ(check->Status(), kExitDone) << check->Err();
    ASSERT_FALSE(sim.Requests().empty());
    EXPECT_EQ(sim.Requests()[0].cookie, "session=a");

    // Both runs are in the history, newest first.
    auto status = Run({"--status"});
    const std::string out = status->Out();
    const std::size_t done = out.find("by hand    0 done");
    const std::size_t noCookie = out.find("by hand    4 no usable cookie");
    EXPECT_NE(done, std::string::npos) << out;
    EXPECT_NE(noCookie, std::string::npos) << out;
    EXPECT_LT(done, noCookie);
}

// A language as the environment names it.
struct Speech {
    const char* name;
    Lines env;
    bool chinese;
};

const Speech kSpeeches[] = {
    {"LANG=zh_CN", {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG=zh_CN.UTF-8"}, true},
    {"LANGUAGE=zh_CN:en over LANG=en_US",
     {"LANGUAGE=zh_CN:en", "LC_ALL=", "LC_MESSAGES=", "LANG=en_US.UTF-8"},
     true},
    {"LC_ALL=zh_SG", {"LANGUAGE=", "LC_ALL=zh_SG.UTF-8"}, true},
    {"LC_MESSAGES=zh_CN over LANG=en_US",
     {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=zh_CN.UTF-8", "LANG=en_US.UTF-8"},
     true},
    {"LANGUAGE=en, LC_ALL=C.UTF-8 (the tests' own)", {}, false},
    {"LANG=en_US", {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG=en_US.UTF-8"}, false},
    {"LANG=zh_TW: no traditional catalog", {"LANGUAGE=", "LC_ALL=", "LANG=zh_TW.UTF-8"}, false},
    {"LANGUAGE=zh_CN but LC_ALL=C", {"LANGUAGE=zh_CN", "LC_ALL=C", "LANG=zh_CN.UTF-8"}, false},
    {"nothing set", {"LANGUAGE=", "LC_ALL=", "LC_MESSAGES=", "LANG="}, false},
};

bool HasChinese(const std::string& text) {
    // The lead bytes of U+4E00..U+9FFF in UTF-8.
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0xE4 && b <= 0xE9;
    });
}

// English left in `text`: three or more words in a row (a message's English, or words from
// below it that no message wraps). Commands, options, names and paths are not words here.
Lines EnglishLeftIn(const std::string& text) {
    static const std::regex words("[A-Za-z']+( [A-Za-z']+){2,}");
    Lines left;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), words);
         it != std::sregex_iterator(); ++it)
        left.push_back(it->str());
    return left;
}

// Each command a person types, in each language the environment can name: Chinese where it
// names Simplified Chinese first, with no English message left over; otherwise exactly the
// English of the tests' own environment.
TEST_F(DailyCommandTest, EveryCommandSpeaksThePersonsLanguage) {
    sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(120)}};
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(sim.SetScenario("all-true"));
    const std::string formless = dir.File("formless");
    WriteWholeFile(formless, "a\nb\n", 0600);
    const struct {
        const char* name;
        Lines args;
        ExitStatus status;
        bool toOut;
    } commands[] = {
        {"help", {"--help"}, kExitDone, true},
        {"status, nothing set up", {"--status"}, kExitDone, true},
        {"a bad option", {"--bogus"}, kExitUsage, false},
        {"a bad time", {"--daily", "25:00", "--cookie-file", cookieFile}, kExitUsage, false},
        {"a missing cookie file",
         {"--check", "--cookie-file", dir.File("none"), "--service", sim.BaseUrl()},
         kExitCookie,
         false},
        {"a cookie in no known form",
         {"--check", "--cookie-file", formless, "--service", sim.BaseUrl()},
         kExitCookie,
         false},
        {"no stored cookie",
         {"--check", "--stored-cookie", "--service", sim.BaseUrl()},
         kExitCookie,
         false},
        {"nobody listening (the request layer's reason)",
         {"--check", "--cookie-file", cookieFile, "--service", "http://127.0.0.1:1"},
         kExitRequestFailed,
         false},
        {"set up", {"--daily", "09:30", "--cookie-file", cookieFile}, kExitDone, true},
        {"status, set up", {"--status"}, kExitDone, true},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.name);
        // Each command from the same state in every language: the set-up is undone first.
        (void)Run({"--daily", "off"});
        fs::remove(home + "/.local/state/qelvo/history");
        if (std::string_view(command.name) == "status, set up") {
            ASSERT_EQ(Run({"--daily", "09:30", "--cookie-file", cookieFile})->Status(), kExitDone);
            ASSERT_EQ(Run({"--check", "--stored-cookie", "--service", sim.BaseUrl()})->Status(),
                      kExitDone);
        }
        const auto english = Run(command.args);
        const std::string reference = command.toOut ? english->Out() : english->Err();
        ASSERT_FALSE(reference.empty());
        ASSERT_FALSE(HasChinese(reference)) << reference;
        for (const Speech& speech : kSpeeches) {
            SCOPED_TRACE(speech.name);
            (void)Run({"--daily", "off"});
            fs::remove(home + "/.local/state/qelvo/history");
            if (std::string_view(command.name) == "status, set up") {
                ASSERT_EQ(Run({"--daily", "09:30", "--cookie-file", cookieFile})->Status(),
                          kExitDone);
                ASSERT_EQ(Run({"--check", "--stored-cookie", "--service", sim.BaseUrl()})->Status(),
                          kExitDone);
            }
            const auto run = Run(command.args, speech.env);
            EXPECT_EQ(run->Status(), command.status) << run->Err();
            const std::string said = command.toOut ? run->Out() : run->Err();
            if (!speech.chinese) {
                // Times and durations may differ between the runs; the words may not.
                const std::regex number("[0-9]+");
                EXPECT_EQ(std::regex_replace(said, number, "#"),
                          std::regex_replace(reference, number, "#"));
                continue;
            }
            EXPECT_TRUE(HasChinese(said)) << said;
            EXPECT_EQ(EnglishLeftIn(said), Lines{}) << said;
        }
    }
}

// The desktop notice of a scheduled run, as the notification service receives it, in Chinese.
TEST_F(DailyCommandTest, TheNoticeSpeaksThePersonsLanguage) {
    sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(60)}};
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(sim.SetScenario("code-2001"));
    qelvo::testing::PrivateBus bus(dir.File("notices"));
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon or the recorder did not start";
    ASSERT_EQ(Run({"--daily", "09:30", "--cookie-file", cookieFile})->Status(), kExitDone);
    auto refused = Run(
        {"--check", "--stored-cookie", "--scheduled", "--service", sim.BaseUrl()},
        {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address(), "LANGUAGE=", "LC_ALL=", "LANG=zh_CN.UTF-8"});
    EXPECT_EQ(refused->Status(), kExitRefused) << refused->Err();
    const Lines notices = bus.Notices();
    ASSERT_EQ(notices.size(), 1u);
    const std::string expected =
        "Qelvo\tQelvo：服务拒绝了 cookie\t每日自动运行无法登录。请重新登录网站并保存新的 "
        "cookie：打开 Qelvo 并勾选“每日自动”，或运行 ";
    EXPECT_EQ(notices[0].substr(0, expected.size()), expected) << notices[0];
    EXPECT_EQ(EnglishLeftIn(notices[0]), Lines{}) << notices[0];
    // What the run said on standard error is Chinese too.
    EXPECT_TRUE(HasChinese(refused->Err())) << refused->Err();
    EXPECT_EQ(EnglishLeftIn(refused->Err()), Lines{}) << refused->Err();
}

// --daily with --cookie-from firefox stores what Firefox holds now and has every run read it
// afresh, as --status says; a cookie given by hand, or --daily off, ends that. Firefox here is
// the snap's, the place tried after the usual one.
TEST_F(DailyCommandTest, SetUpToReadFirefox) {
    const std::string firefox = home + "/snap/firefox/common/.mozilla/firefox";
    fs::create_directories(firefox + "/Profiles/s.default");
    WriteWholeFile(firefox + "/profiles.ini",
                   "[Install1]\nDefault=Profiles/s.default\n[Profile0]\nName=default\n"
                   "Path=Profiles/s.default\n",
                   0644);
    ASSERT_TRUE(qelvo::testing::RunSqlite(
        firefox + "/Profiles/s.default/cookies.sqlite",
        "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, "
        "path TEXT, expiry INTEGER, creationTime INTEGER, isSecure INTEGER); INSERT INTO "
        "moz_cookies (name, value, host, path, expiry, creationTime, isSecure) VALUES ('session', "
        "'ff', '.qelvo.com', '/', 4102444800, 1, 1);"));
    const std::string from = home + "/.config/qelvo/cookie-from";

    auto setUp = Run({"--daily", "09:30", "--cookie-from", "firefox"});
    ASSERT_EQ(setUp->Status(), kExitDone) << setUp->Err();
    EXPECT_EQ(setUp->Err(),
              "qelvo: took 1 of 1 cookie from Firefox (those api.qelvo.com receives), the first "
              "expiring 2100-01-01 00:00 UTC\n");
    EXPECT_NE(setUp->Out().find("Every run reads the cookie from Firefox afresh"),
              std::string::npos)
        << setUp->Out();
    EXPECT_EQ(ReadWholeFile(cookie), "session=ff\n");
    EXPECT_EQ(ReadWholeFile(from), "firefox\n");
    auto status = Run({"--status"});
    EXPECT_NE(status->Out().find("Cookie:     kept in " + cookie +
                                 ", expires on 2100-01-01 00:00 UTC\n            read from "
                                 "Firefox afresh by every run (firefox)\n"),
              std::string::npos)
        << status->Out();

    // No such profile: nothing changes.
    auto missing = Run({"--daily", "10:00", "--cookie-from", "firefox:work"});
    EXPECT_EQ(missing->Status(), kExitCookie);
    EXPECT_EQ(missing->Err(), "qelvo: Firefox has no profile named work in " + firefox +
                                  "/profiles.ini (its profiles: default)\n");
    EXPECT_EQ(ReadWholeFile(from), "firefox\n");

    // A cookie given by hand is what the runs use from now on.
    auto byHand = Run({"--daily", "09:30", "--cookie-file", cookieFile});
    ASSERT_EQ(byHand->Status(), kExitDone) << byHand->Err();
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(Run({"--status"})->Out().find("read from Firefox"), std::string::npos);

    ASSERT_EQ(Run({"--daily", "09:30", "--cookie-from", "firefox:default"})->Status(), kExitDone);
    EXPECT_EQ(ReadWholeFile(from), "firefox:default\n");
    ASSERT_EQ(Run({"--daily", "off"})->Status(), kExitDone);
    EXPECT_FALSE(fs::exists(from));
}

}  // namespace
}  // namespace qelvo::app::testing
