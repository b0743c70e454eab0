// The whole program as a user meets it, through the fixture's driver only, so that the same
// checks hold for the Qt window and for the Win32 one under Wine: a check run's exact lines and
// requests, every way out during a pause and during a request the service never answers, a
// hostile answer. (That no engine process outlives the program is checked on the installed
// program: tools/windows/install-check.sh.)
#include <chrono>

#include "app/run/CheckRun.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptEngineTesting.h"
#include "tests/app/AppFixture.h"

namespace qelvo::app::testing {
namespace {

using WholeRunTest = AppTest;
using Lines = std::vector<std::string>;
namespace driver = platform::window::driver;
using Clock = std::chrono::steady_clock;

std::string L(std::u8string_view text) {
    return ">>> " + U8(text);
}

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Runs `step` every 10 ms from whatever event loop runs, until it returns true.
void Poll(std::function<bool()> step) {
    driver::After(10, [step = std::move(step)]() mutable {
        if (!step())
            Poll(std::move(step));
    });
}

const std::pair<const char*, std::function<void()>> kWaysOut[] = {
    {"Esc", [] { driver::PressEscape(controls::kCookieBox); }},
    {"exit button", [] { driver::Click(controls::kQuit); }},
    {"close box", [] { driver::CloseBox(); }},
};

// A new account: every task open, no report page yet, so the weekly visits make 30 views.
TEST_F(WholeRunTest, NewAccountGetsEveryViewAndTheExactLines) {
    Run("session=whole");
    EXPECT_EQ(LogLines(),
              (Lines{L(u8"获取任务进度成功，当前活跃度：10，正在检测任务完成情况"),
                     L(u8"【访问1次应用管理页】未完成，正在访问。"),
                     L(u8"【访问报表页1次】未完成，正在访问。"),
                     L(u8"【访问报表页3次】未完成，正在访问。"),
                     L(u8"【访问报表页5次】未完成，正在访问。"),
                     L(u8"【累计访问报表页30次】未完成，本周完成0次，开始访问。"),
                     L(u8"【累计登录5天】未完成，本周登录1天。"),
                     L(u8"【完成30个每日任务】未完成，本周完成1次。"),
                     L(u8"【完成全部周任务】未完成。"), L(u8"检测完成，当前活跃度：100")}));
    const std::string post = std::string(kTaskList) + "session=whole";
    const std::string view = std::string(kPageView) + "session=whole";
    Lines expected{post};
    expected.insert(expected.end(), 36, view);
    expected.push_back(post);
    EXPECT_EQ(Requests(), expected);
    EXPECT_EQ(dueTimes, std::vector<std::int64_t>(37, -10'000'000));
}

// Each way out, in a pause and during a request the service never answers: the program is out
// of its loop at once, and the service sees no request after the close.
TEST_F(WholeRunTest, EveryWayOutDuringAPauseOrAHeldRequestEndsTheProgramAtOnce) {
    for (const char* scenario : {"normal", "silent"}) {
        for (const auto& [way, close] : kWaysOut) {
            SCOPED_TRACE(std::string(scenario) + ", " + way);
            if (!program)
                program = std::make_unique<Program>();
            ASSERT_TRUE(sim.SetScenario(scenario));
            sim.ClearRequests();
            dueTimes.clear();
            const bool inPause = std::string_view(scenario) == "normal";
            pauseFor = [inPause](std::size_t n) -> std::int64_t {
                return inPause && n == 2 ? -100'000'000 : 0;  // 10 s, unless closed
            };
            std::size_t requestsAtClose = 0;
            Clock::time_point closedAt{};
            const auto start = Clock::now();
            Poll([&, inPause, close = close] {
                const std::size_t seen = sim.Requests().size();
                // In the long 2nd pause after two views; in the request once it has waited.
                if (inPause ? dueTimes.size() < 2 : seen == 0 || MsSince(start) < 300)
                    return false;
                requestsAtClose = seen;
                closedAt = Clock::now();
                close();
                return true;
            });
            driver::After(0, [] { Run("session=out"); });
            EXPECT_TRUE(RunMessageLoopUntilClosed(std::chrono::seconds(30)));
            const long long exitMs = MsSince(closedAt);
            program.reset();
            ASSERT_GT(requestsAtClose, 0u);
            EXPECT_LT(exitMs, 1500) << "out of the loop at once";
            EXPECT_EQ(sim.Requests().size(), requestsAtClose) << "no request after the close";
            EXPECT_EQ(ActivityJson, nullptr);
        }
    }
}

// An answer that evaluates for ever costs one time budget, gives the failure line, and leaves
// the window usable: it closes at once.
TEST_F(WholeRunTest, HostileAnswerEndsAtTheBudgetAndTheWindowClosesAtOnce) {
    ASSERT_TRUE(sim.SetScenario("loop"));
    const std::uint64_t kills = platform::script::testing::BudgetKills();
    const auto start = Clock::now();
    Run("session=h");
    const long long runMs = MsSince(start);
    EXPECT_EQ(platform::script::testing::BudgetKills(), kills + 1);
    EXPECT_GE(runMs, platform::script::kTimeBudget.count() - 50);
    EXPECT_LT(runMs, 3 * platform::script::kTimeBudget.count());
    EXPECT_EQ(LogLines(), Lines{L(u8"获取任务进度失败！错误原因：")});
    const auto closeStart = Clock::now();
    driver::PressEscape(controls::kCookieBox);
    EXPECT_FALSE(program->Window().Exists());
    EXPECT_LT(MsSince(closeStart), 500);
}

}  // namespace
}  // namespace qelvo::app::testing
