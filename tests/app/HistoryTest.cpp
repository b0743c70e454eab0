// The history of runs: one bounded line a run, the last 100, torn and damaged files survived.
#include "app/daily/History.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <thread>

#include "tests/app/ProgramProcess.h"

namespace qelvo::app {
namespace {

using namespace std::chrono_literals;
using testing::ReadWholeFile;
using testing::TempDir;
using testing::WriteWholeFile;

const std::chrono::system_clock::time_point kNoon{std::chrono::seconds(1'765'713'600)};

RunRecord Record(int status, bool scheduled = true,
                 std::chrono::system_clock::time_point start = kNoon) {
    RunRecord r;
    r.start = start;
    r.end = start + 12s;
    r.scheduled = scheduled;
    r.status = status;
    r.activityBefore = "10";
    r.activityAfter = "70";
    return r;
}

// A scheduled run on the stored cookie because Firefox had none.
RunRecord Missed(int status = 0, std::chrono::system_clock::time_point start = kNoon) {
    RunRecord r = Record(status, true, start);
    r.firefoxMissed = true;
    return r;
}

// A cookie stored by --daily or the window: not a run, a new state.
RunRecord Stored(std::chrono::system_clock::time_point at = kNoon + 1h) {
    RunRecord r;
    r.start = r.end = at;
    r.cookieStored = true;
    r.attempts = 0;
    return r;
}

TEST(HistoryLine, HostileTextsStayOneBoundedLineAndReadBack) {
    RunRecord r = Record(3);
    r.activityBefore = "1\t2\n3\x1B[2J" + std::string(100, '9');
    r.activityAfter = "\xFF\xFE";  // no UTF-8
    r.failure = "POST http://h/x: could not connect\r\nInjected\t" + std::string(500, 'x');
    r.attempts = 4;
    r.told = "cookie-refused";
    const std::string line = RunLine(r);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 8);
    EXPECT_LT(line.size(), 400u);

    const HistoryContent back = ParseHistory(std::string(kHistoryHeader) + "\n" + line + "\n");
    ASSERT_FALSE(back.damaged);
    ASSERT_EQ(back.runs.size(), 1u);
    const RunRecord& b = back.runs[0];
    EXPECT_EQ(b.start, r.start);
    EXPECT_EQ(b.end, r.end);
    EXPECT_TRUE(b.scheduled);
    EXPECT_EQ(b.status, 3);
    EXPECT_EQ(b.attempts, 4);
    EXPECT_EQ(b.activityBefore, "1 2 3 [2J" + std::string(23, '9'));
    EXPECT_EQ(b.activityAfter, "??");
    EXPECT_EQ(b.failure.substr(0, 46), "POST http://h/x: could not connect  Injected x");
    EXPECT_EQ(b.failure.size(), kMaxFailureBytes);
    EXPECT_EQ(b.told, "cookie-refused");

    // How each record came to be reads back as it was written.
    for (const RunRecord& kind : {Record(0, false), Record(0, true), Stored()}) {
        const HistoryContent one =
            ParseHistory(std::string(kHistoryHeader) + "\n" + RunLine(kind) + "\n");
        ASSERT_EQ(one.runs.size(), 1u);
        EXPECT_EQ(one.runs[0].scheduled, kind.scheduled);
        EXPECT_EQ(one.runs[0].cookieStored, kind.cookieStored);
    }
}

TEST(HistoryLine, SanitisedCutsAtCharacterBoundaries) {
    struct Case {
        std::string in;
        std::size_t max;
        std::string out;
    } cases[] = {
        {"abc", 2, "ab"},
        {"a\xE4\xB8\xAD", 3, "a"},  // 中 does not fit whole
        {"a\xE4\xB8\xAD", 4, "a\xE4\xB8\xAD"},
        {"\xE4\xB8", 8, "??"},  // a cut sequence
        {"a\x7F"
         "b",
         8, "a b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sanitised(c.in, c.max), c.out) << c.in;
}

TEST(HistoryFile, FileShapesGiveRunsTornOrDamaged) {
    const std::string header = std::string(kHistoryHeader) + "\n";
    const std::string good = RunLine(Record(0)) + "\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t runs;
        bool torn, damaged;
    } cases[] = {
        {"empty history", header, 0, false, false},
        {"two runs", header + good + good, 2, false, false},
        {"torn last line", header + good + good.substr(0, 9), 1, true, false},
        {"a line of garbage", header + good + "garbage\n" + good, 0, false, true},
        {"a status that is no number", header + "1\t2\tscheduled\tx\t1\t\t\t\t\n", 0, false, true},
        {"another file", "[Unit]\nDescription=x\n", 0, false, true},
        {"no header", good, 0, false, true},
        {"too large", header + std::string(kMaxHistoryBytes, '\n'), 0, false, true},
        // Firefox that had no cookie is a tenth field; lines without it read as before.
        {"Firefox missed", header + good + RunLine(Missed()) + "\n", 2, false, false},
        {"another tenth field", header + "1\t2\tscheduled\t0\t1\t\t\t\t\tx\n", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HistoryContent content = ParseHistory(c.bytes);
        EXPECT_EQ(content.runs.size(), c.runs);
        EXPECT_EQ(content.torn, c.torn);
        EXPECT_EQ(content.damaged, c.damaged);
    }
    EXPECT_TRUE(ParseHistory(header + RunLine(Missed()) + "\n").runs.at(0).firefoxMissed);
    EXPECT_FALSE(ParseHistory(header + good).runs.at(0).firefoxMissed);
}

TEST(HistoryFile, KeepsTheLastHundredRunsInAPrivateFile) {
    TempDir dir;
    const History history(dir.File("state/qelvo"));
    for (int i = 0; i < 105; ++i) {
        RunRecord r = Record(i % 2 == 0 ? 0 : 3, true, kNoon + std::chrono::hours(24 * i));
        r.attempts = i;
        ASSERT_EQ(history.Append(r), "") << i;
    }
    const History::Runs read = history.Read();
    EXPECT_EQ(read.problem, "");
    ASSERT_EQ(read.runs.size(), kHistoryRuns);
    EXPECT_EQ(read.runs.front().attempts, 5);
    EXPECT_EQ(read.runs.back().attempts, 104);
    struct stat info {};
    ASSERT_EQ(::stat(history.Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(dir.File("state/qelvo").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::cout << "history of " << kHistoryRuns << " runs: " << ReadWholeFile(history.Path()).size()
              << " bytes\n";
}

TEST(HistoryFile, ATornRecordCostsOnlyItself) {
    TempDir dir;
    const History history(dir.Path());
    ASSERT_EQ(history.Append(Record(0)), "");
    // A crash in the middle of the second record's write.
    const std::string line = RunLine(Record(1)) + "\n";
    std::ofstream(history.Path(), std::ios::app) << line.substr(0, line.size() / 2);
    ASSERT_EQ(history.Append(Record(3)), "");
    const History::Runs read = history.Read();
    EXPECT_EQ(read.problem, "");
    ASSERT_EQ(read.runs.size(), 2u);
    EXPECT_EQ(read.runs[0].status, 0);
    EXPECT_EQ(read.runs[1].status, 3);
}

// What cannot be read as a history is reported by a read, which changes nothing (--status only
// reads), and set aside by the next append; the run's record still lands.
TEST(HistoryFile, DamagedForeignOrFolderIsSetAsideAndTheRecordStillLands) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
    } cases[] = {
        {"garbage", [](const std::string& p) { WriteWholeFile(p, "\x01\x02garbage\n", 0600); }},
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"another program's file",
         [](const std::string& p) { WriteWholeFile(p, "history 2\nx\n", 0600); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const History history(dir.Path());
        c.make(history.Path());
        const History::Runs damaged = history.Read();
        EXPECT_TRUE(damaged.damaged);
        EXPECT_NE(damaged.problem.find("the next run sets it aside"), std::string::npos);
        EXPECT_TRUE(std::filesystem::exists(history.Path()));
        EXPECT_FALSE(std::filesystem::exists(history.Path() + ".damaged"))
            << "a read changes nothing";
        const std::string problem = history.Append(Record(0));
        EXPECT_NE(problem.find("set aside as " + history.Path() + ".damaged"), std::string::npos)
            << problem;
        EXPECT_TRUE(std::filesystem::exists(history.Path() + ".damaged"));
        const History::Runs read = history.Read();
        EXPECT_EQ(read.problem, "");
        EXPECT_EQ(read.runs.size(), 1u);
    }
}

// Runs that append at once, each rewriting a full history, lose no record to one another.
TEST(HistoryFile, ConcurrentAppendsLoseNoRecord) {
    TempDir dir;
    const History history(dir.Path());
    for (std::size_t i = 0; i < kHistoryRuns; ++i)
        ASSERT_EQ(history.Append(Record(0)), "");
    constexpr int kWriters = 8, kEach = 5;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&dir, w] {
            const History own(dir.Path());  // a run of its own, with its own descriptors
            for (int i = 0; i < kEach; ++i) {
                RunRecord r = Record(3);
                r.attempts = 100 + w * kEach + i;  // which write this was
                EXPECT_EQ(own.Append(r), "");
            }
        });
    for (std::thread& t : writers)
        t.join();
    const std::vector<RunRecord> runs = history.Read().runs;
    ASSERT_EQ(runs.size(), kHistoryRuns);
    std::set<int> written;
    for (const RunRecord& r : runs)
        if (r.attempts >= 100)
            written.insert(r.attempts);
    EXPECT_EQ(written.size(), std::size_t{kWriters * kEach}) << "records lost";
}

TEST(HistoryFile, AnUnwritableStateFolderIsAProblemNotAFailure) {
    TempDir dir;
    WriteWholeFile(dir.File("file"), "x", 0600);
    const History history(dir.File("file/qelvo"));  // a folder inside a file
    const std::string problem = history.Append(Record(0));
    EXPECT_NE(problem.find("file"), std::string::npos) << problem;
    EXPECT_EQ(history.Read().runs.size(), 0u);
}

TEST(HistoryAttention, JudgedFromTheScheduledRunsAndToldOnce) {
    const auto day = [](int n) { return kNoon + std::chrono::hours(24 * n); };
    struct Case {
        const char* name;
        std::vector<RunRecord> runs;
        Attention attention;
    } cases[] = {
        {"no runs", {}, Attention::kNone},
        {"done", {Record(0)}, Attention::kNone},
        {"refused", {Record(0), Record(1)}, Attention::kCookieRefused},
        {"refused by hand only", {Record(0), Record(1, false)}, Attention::kNone},
        {"broken", {Record(5)}, Attention::kBrokenInstall},
        {"no stored cookie", {Record(0), Record(4)}, Attention::kCookieMissing},
        {"no stored cookie by hand only", {Record(4, false)}, Attention::kNone},
        // A cookie stored since ends what the last run found of the old one.
        {"refused, a new cookie stored", {Record(1), Stored()}, Attention::kNone},
        {"missing, a cookie stored", {Record(4), Stored()}, Attention::kNone},
        {"a new cookie refused too", {Record(1), Stored(), Record(1)}, Attention::kCookieRefused},
        {"broken, a cookie stored", {Record(5), Stored()}, Attention::kBrokenInstall},
        {"two failing days", {Record(3, true, day(0)), Record(7, true, day(1))}, Attention::kNone},
        {"three failing days",
         {Record(3, true, day(0)), Record(7, true, day(1)), Record(3, true, day(2))},
         Attention::kFailingForDays},
        {"three failures on two days",
         {Record(3, true, day(0)), Record(3, true, day(1)), Record(3, true, day(1) + 1min)},
         Attention::kNone},
        {"a good day between",
         {Record(3, true, day(0)), Record(0, true, day(1)), Record(3, true, day(2)),
          Record(3, true, day(3))},
         Attention::kNone},
        {"failing days, runs by hand between",
         {Record(3, true, day(0)), Record(0, false, day(1)), Record(3, true, day(1)),
          Record(3, true, day(2))},
         Attention::kFailingForDays},
        {"Firefox had none", {Record(0), Missed()}, Attention::kFirefoxEmpty},
        {"Firefox had one again", {Missed(), Record(0)}, Attention::kNone},
        // What keeps the run from working outranks the stored cookie's coming end.
        {"Firefox had none, refused", {Missed(1)}, Attention::kCookieRefused},
        {"Firefox had none, failing days",
         {Missed(3, day(0)), Missed(3, day(1)), Missed(3, day(2))},
         Attention::kFailingForDays},
        {"Firefox had none, a failing day", {Missed(3, day(0))}, Attention::kFirefoxEmpty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgeAttention(c.runs), c.attention);
    }

    // Told once: again only after a run that succeeded; a notice not shown does not count.
    RunRecord told = Record(1);
    told.told = WordsFor(Attention::kCookieRefused).name;
    RunRecord notShown = Record(1);
    notShown.told = told.told + std::string(kNotShownSuffix);
    const Attention refused = Attention::kCookieRefused;
    EXPECT_FALSE(AlreadyTold({Record(1)}, refused));
    EXPECT_TRUE(AlreadyTold({told, Record(1)}, refused));
    EXPECT_FALSE(AlreadyTold({told, Record(0), Record(1)}, refused));
    EXPECT_FALSE(AlreadyTold({notShown, Record(1)}, refused));
    EXPECT_FALSE(AlreadyTold({told, Record(1)}, Attention::kBrokenInstall));
    // A new cookie refused is told again: storing it started a new state.
    EXPECT_FALSE(AlreadyTold({told, Stored(), Record(1)}, refused));
    // The runs on the stored cookie while Firefox has none are that state, not its end.
    RunRecord toldMissed = Missed();
    toldMissed.told = WordsFor(Attention::kFirefoxEmpty).name;
    const Attention empty = Attention::kFirefoxEmpty;
    EXPECT_TRUE(AlreadyTold({toldMissed, Missed(), Missed()}, empty));
    EXPECT_FALSE(AlreadyTold({toldMissed, Record(0), Missed()}, empty));
    EXPECT_FALSE(AlreadyTold({told, Missed(), Record(1)}, refused));
}

// The stored cookie's date: judged when nothing else needs the person, kCookieExpiryWarning
// ahead to the second, never for a session cookie; dates beyond what a clock holds compare too.
TEST(HistoryAttention, TheCookieExpiresSoonWithinItsWarning) {
    const auto at = [](std::chrono::seconds fromNoon) {
        return std::optional<CookieEnd>(
            CookieEnd{(kNoon + 12s + fromNoon).time_since_epoch() / 1s});
    };
    const std::chrono::seconds warning = kCookieExpiryWarning;
    struct Case {
        const char* name;
        std::vector<RunRecord> runs;
        std::optional<CookieEnd> end;
        Attention attention;
    } cases[] = {
        {"in 10 days", {Record(0)}, at(240h), Attention::kNone},
        {"a second after the warning", {Record(0)}, at(warning + 1s), Attention::kNone},
        {"at the warning", {Record(0)}, at(warning), Attention::kCookieExpiresSoon},
        {"in 2 days", {Record(0)}, at(48h), Attention::kCookieExpiresSoon},
        {"already past", {Record(0)}, at(-24h), Attention::kCookieExpiresSoon},
        {"no run yet", {}, at(48h), Attention::kCookieExpiresSoon},
        {"a failed run", {Record(3)}, at(48h), Attention::kCookieExpiresSoon},
        {"a session cookie", {Record(0)}, CookieEnd{}, Attention::kNone},
        {"nothing known of its end", {Record(0)}, std::nullopt, Attention::kNone},
        {"far beyond the clock", {Record(0)}, CookieEnd{999'999'999'999'999'999}, Attention::kNone},
        {"far before it",
         {Record(0)},
         CookieEnd{-999'999'999'999'999'999},
         Attention::kCookieExpiresSoon},
        {"refused within the warning", {Record(0), Record(1)}, at(48h), Attention::kCookieRefused},
        {"broken within the warning", {Record(5)}, at(48h), Attention::kBrokenInstall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JudgeAttention(c.runs, c.end, kNoon + 12s), c.attention);
    }
}

// Day by day, what a scheduled run tells (as TellIfNeeded judges): the expiry once a cookie,
// not again after a success the next day nor after a refusal told between; a new cookie stored
// starts over, a session cookie never tells it.
TEST(HistoryAttention, TheCookieExpiringIsToldOnceACookie) {
    const auto day = [](int n) { return kNoon + std::chrono::hours(24 * n); };
    const auto date = [&](int n) { return CookieEnd{day(n).time_since_epoch() / 1s}; };
    struct Step {
        const char* name;
        int day;
        int status;                    // -1: a new cookie stored, ending `end`
        std::optional<CookieEnd> end;  // the stored cookie's from this step on
        const char* told;
    } steps[] = {
        {"stored, ends on day 12", 0, -1, date(12), ""},
        {"10 days before", 2, 0, date(12), ""},
        {"2 days before", 10, 0, date(12), "cookie-expires-soon"},
        {"a success the next day", 11, 0, date(12), ""},
        {"refused before the date", 11, 1, date(12), "cookie-refused"},
        {"a success after the refusal", 12, 0, date(12), ""},
        {"past the date, still working", 13, 0, date(12), ""},
        {"a new cookie, ending on day 15", 13, -1, date(15), ""},
        {"it is told again", 13, 0, date(15), "cookie-expires-soon"},
        {"and again not", 14, 0, date(15), ""},
        {"a session cookie stored", 14, -1, CookieEnd{}, ""},
        {"never told of", 20, 0, CookieEnd{}, ""},
        {"a new cookie, already past", 20, -1, date(19), ""},
        {"told at once", 20, 0, date(19), "cookie-expires-soon"},
    };
    std::vector<RunRecord> runs;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        RunRecord r =
            step.status < 0 ? Stored(day(step.day)) : Record(step.status, true, day(step.day));
        runs.push_back(r);
        if (r.cookieStored)
            continue;
        const Attention attention = JudgeAttention(runs, step.end, r.end);
        if (attention != Attention::kNone && !AlreadyTold(runs, attention))
            runs.back().told = WordsFor(attention).name;
        EXPECT_EQ(runs.back().told, step.told);
    }
}

TEST(DailyTime, ParsedAndFormatted) {
    struct Case {
        const char* text;
        std::optional<DailyTime> time;
    } cases[] = {
        {"09:00", DailyTime{9, 0}}, {"9:05", DailyTime{9, 5}}, {"23:59", DailyTime{23, 59}},
        {"00:00", DailyTime{0, 0}}, {"24:00", std::nullopt},   {"12:60", std::nullopt},
        {"12:5", std::nullopt},     {"123:00", std::nullopt},  {"", std::nullopt},
        {"off", std::nullopt},      {"12:00 ", std::nullopt},  {"+1:00", std::nullopt},
        {":30", std::nullopt},      {"12-30", std::nullopt},   {"1２:00", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDailyTime(c.text), c.time);
        if (c.time) {
            EXPECT_EQ(ParseDailyTime(FormatDailyTime(*c.time)), c.time);
        }
    }
    EXPECT_EQ(FormatDailyTime({7, 5}), "07:05");
}

}  // namespace
}  // namespace qelvo::app
