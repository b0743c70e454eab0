// Whatever the service does with a request (never answers, trickles, sends a gigabyte, a huge
// header block or an endless message), the window stays live, closes at once, and the
// program's memory stays bounded.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <fstream>
#include <optional>

#include "app/run/CheckRun.h"
#include "app/run/ServiceRequests.h"
#include "tests/app/AppFixture.h"

namespace qelvo::app::testing {
namespace {

using LiveRequestTest = AppTest;
using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;
namespace driver = platform::window::driver;

const std::string kFailed = ">>> " + U8(u8"获取任务进度失败！错误原因：");

// A request the service holds (silent, or one byte a second) ends as soon as the window is
// closed by any way out: the service sees the connection close, no request and no line
// follow, and the exit clean-up runs in its order, well within the 30 s the stall limit
// would take.
TEST_F(LiveRequestTest, ClosingDuringAHeldRequestEndsTheProgramAtOnce) {
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"close box", [] { driver::CloseBox(); }},
        {"Esc", [] { driver::PressEscape(controls::kCookieBox); }},
        {"exit button", [] { driver::Click(controls::kQuit); }},
    };
    std::size_t hangUps = 0;
    for (const char* scenario : {"silent", "trickle"}) {
        for (const auto& [way, close] : ways) {
            SCOPED_TRACE(std::string(scenario) + ", " + way);
            if (!program)
                program = std::make_unique<Program>();
            ASSERT_TRUE(sim.SetScenario(scenario));
            sim.ClearRequests();
            struct Seen {
                bool windowFreed, cookieReleased, textFalseReleased;
            };
            std::optional<Seen> seen;
            ActivityJson = std::make_unique<WatchedDocument>([&] {
                seen = Seen{MainWindow::Current() == nullptr, AccountCookie.empty(),
                            TextFalse.empty()};
            });
            const auto start = Clock::now();
            long long closedAt = -1;
            std::optional<Clock::time_point> inFlight;
            const Poller closer([&] {
                if (sim.Requests().empty())
                    return false;
                if (!inFlight)
                    inFlight = Clock::now();
                if (MsSince(*inFlight) < 300)  // some of the answer's bytes may have come
                    return false;
                closedAt = MsSince(start);
                close();
                return true;
            });
            driver::After(0, [] { Run("session=a"); });
            EXPECT_TRUE(RunMessageLoopUntilClosed());
            program.reset();
            const long long exitedAt = MsSince(start);
            ASSERT_GE(closedAt, 0);
            EXPECT_LT(exitedAt - closedAt, 3000) << "about a second; the stall limit is 30 s";
            EXPECT_TRUE(sim.WaitForHangUps(++hangUps, std::chrono::seconds(5)));
            EXPECT_EQ(Requests(), Lines{std::string(kTaskList) + "session=a"});
            ASSERT_TRUE(seen);
            EXPECT_TRUE(seen->windowFreed && seen->cookieReleased && !seen->textFalseReleased);
            EXPECT_TRUE(TextFalse.empty());
        }
    }
}

// A click on 检测 and typing during a request are neither lost nor acted on then: they take
// effect once the request is over, so the nested run starts in the pause, with the cookie as
// typed.
TEST_F(LiveRequestTest, InputDuringARequestActsAfterIt) {
    ASSERT_TRUE(sim.SetScenario("all-true"));
    sim.SetMember("data.weekTaskAll", "false");
    sim::Reply slowFirst;  // the input must come while this answer is awaited
    slowFirst.body = "{{answer}}";
    slowFirst.delay = std::chrono::seconds(2);
    sim.QueueReply(sim::Endpoint::TaskList, slowFirst);
    pauseFor = [](std::size_t n) -> std::int64_t { return n == 1 ? -3'000'000 : 0; };
    std::optional<std::size_t> linesAtInput;
    const Poller input([&] {
        if (sim.Requests().empty())
            return false;
        linesAtInput = LogLines().size();
        driver::Type(controls::kCookieBox, "; n=1");
        ClickCheck();
        return true;
    });
    Run("session=a");
    EXPECT_EQ(linesAtInput, 0u) << "the input came while the first request was in flight";
    const std::string first =
        ">>> " + U8(u8"获取任务进度成功，当前活跃度：10，正在检测任务完成情况");
    const std::string task = ">>> " + U8(u8"【完成全部周任务】未完成。");
    const std::string last = ">>> " + U8(u8"检测完成，当前活跃度：10");
    EXPECT_EQ(LogLines(), (Lines{first, task, first, task, last, last}));
    const std::string typed = std::string(kTaskList) + "session=a; n=1";
    EXPECT_EQ(Requests(), (Lines{std::string(kTaskList) + "session=a", typed, typed, typed}));
}

// Resident memory of the process ("VmRSS:") or its peak ("VmHWM:") in bytes, and the reset
// of the peak (Linux).
std::size_t MemoryBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stoull(line.substr(field.size())) * 1024;
    return 0;
}
void ResetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// qelvo-sim in a process of its own, so that what the server allocates to send is not
// counted with the program's memory. Stops when destroyed.
class SimProcess {
  public:
    SimProcess(const QString& scenario, const QString& recordFile) {
        process_.start(QELVO_SIM_BINARY,
                       {"--scenario", scenario, "--lifetime", "60", "--record", recordFile});
        if (process_.waitForReadyRead(10'000))
            port_ = process_.readLine().trimmed().toInt();
    }
    ~SimProcess() {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    [[nodiscard]] int Port() const { return port_; }

  private:
    QProcess process_;
    int port_ = 0;
};

// A gigabyte answer, announced or chunked, made by the service as it goes out: the transfer
// ends at the body limit, the run reports a failed fetch, and the process grows by far less
// than the answer.
TEST_F(LiveRequestTest, GigabyteAnswerFailsWithMemoryBounded) {
    for (const char* scenario : {"huge", "huge-chunked"}) {
        SCOPED_TRACE(scenario);
        QTemporaryDir dir;
        const QString record = dir.filePath("requests");
        const SimProcess huge(scenario, record);
        ASSERT_GT(huge.Port(), 0);
        SetServiceBase(Text("http://127.0.0.1:" + std::to_string(huge.Port())));
        driver::SetText(controls::kLog, "");
        const std::size_t before = MemoryBytes("VmRSS:");
        ResetPeakResident();
        Run("session=a");
        const std::size_t peak = MemoryBytes("VmHWM:");
        ASSERT_GT(peak, 0u);
        EXPECT_LT(peak - std::min(peak, before), 64u << 20) << "before " << before;
        EXPECT_EQ(LogLines(), Lines{kFailed});
        QFile requests(record);
        ASSERT_TRUE(requests.open(QIODevice::ReadOnly));
        EXPECT_EQ(requests.readAll().count('\n'), 1);
    }
}

// A "message" of a million letters ends up in its line cut at 4096 bytes and marked; a header
// block past the client's limit (thousands of Set-Cookie lines) fails the fetch cleanly.
TEST_F(LiveRequestTest, OverLongValuesAndHeaderBlocksGiveBoundedLines) {
    ASSERT_TRUE(sim.SetScenario("long-message"));
    Run("session=a");
    EXPECT_EQ(LogLines(), Lines{kFailed + std::string(4096, 'a') + U8(u8"…")});

    driver::SetText(controls::kLog, "");
    sim.ClearRequests();
    ASSERT_TRUE(sim.SetScenario("huge-header"));
    Run("session=a");
    EXPECT_EQ(LogLines(), Lines{kFailed});
    EXPECT_EQ(sim.Requests().size(), 1u);
}

}  // namespace
}  // namespace qelvo::app::testing
