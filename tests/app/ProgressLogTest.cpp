#include <chrono>
#include <limits>
#include <thread>

#include "app/window/ProgressLogWindow.h"
#include "platform/window/Wait.h"
#include "tests/app/AppFixture.h"

namespace qelvo::app::testing {
namespace {

using ProgressLogTest = AppTest;
namespace driver = platform::window::driver;
using Clock = std::chrono::steady_clock;

TEST_F(ProgressLogTest, LogLineAppendsPrefixedLinesAfterWhatIsThere) {
    driver::Type(controls::kLog, "mine");
    LogLine(qelvo::Text());
    LogLine(GbkText(u8"两行\r\n第二行"));
    LogLine(qelvo::Text("x"));
    EXPECT_EQ(driver::TextOf(controls::kLog), U8(u8"mine>>> \n>>> 两行\n第二行\n>>> x\n"));
    EXPECT_TRUE(driver::CaretAtEnd(controls::kLog));
}

// Values up to the limit stay as they are; a longer one keeps its whole characters within
// the limit and gets "…", so a double-byte character is never split.
TEST(LogValue, CutsPastTheLimitAtACharacterBoundary) {
    const std::string ellipsis = GbkText(u8"…").str();
    const std::string wide = GbkText(u8"中").str();
    const std::string a4095(kMaxLogValueBytes - 1, 'a');
    struct Case {
        std::string value;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"12", "12"},
        {a4095 + "a", a4095 + "a"},
        {a4095 + wide.substr(0, 1), a4095 + wide.substr(0, 1)},  // 4096 bytes: unchanged
        {a4095 + "aa", a4095 + "a" + ellipsis},
        {a4095 + wide, a4095 + ellipsis},
        {"a" + a4095 + wide, "a" + a4095 + ellipsis},
        {std::string(3000, 'a') + std::string(3000, '\xD6'),
         std::string(3000, 'a') + std::string(1096, '\xD6') + ellipsis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.size());
        EXPECT_EQ(LogValue(qelvo::Text(c.value)).str(), c.shown);
    }
}

TEST(PacedWaitDueTime, UnitsMultipliersAndAbsentArguments) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::optional<std::int64_t> interval;
        std::optional<std::int32_t> unit;
        std::int64_t due;
    } cases[] = {
        {1000, std::nullopt, -10'000'000},
        {1000, 0, -10'000'000},
        {2, 1, -20'000'000},
        {2, 2, -1'200'000'000},
        {2, 3, -72'000'000'000},
        {2, 7, -140'000},  // another unit is its own multiplier
        {2, -3, 60'000},   // ... a negative one too: a due time in the past
        {0, std::nullopt, 0},
        {-5, 0, 50'000},
        {std::nullopt, std::nullopt, -3'240'000'000'000'000'000},
        {std::nullopt, 0, -3'240'000'000'000'000'000},
        {std::nullopt, 2, 0},
        {kMax, 3, kMin},  // saturates instead of overflowing
        {kMin, 3, kMax},
        {922'337'203'685'477, 0, -9'223'372'036'854'769'664},  // largest exact in double
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.interval.value_or(-999) << " unit " << c.unit.value_or(-999));
        EXPECT_EQ(PacedWaitDueTime(c.interval, c.unit), c.due);
    }
}

TEST_F(ProgressLogTest, PausePassesItsDueTimeToTheSeamAndWaitsWhatItReturns) {
    pauseFor = [](std::size_t) { return -500'000; };  // 50 ms
    const auto start = Clock::now();
    EXPECT_TRUE(PacedWait(1000));
    EXPECT_TRUE(PacedWait(0));
    EXPECT_GE(MsSince(start), 100);
    EXPECT_EQ(dueTimes, (std::vector<std::int64_t>{-10'000'000, 0}));
}

// The real one-second pause, with the window answering a click in the middle of it.
TEST_F(ProgressLogTest, RealOneSecondPauseKeepsTheWindowLive) {
    SetPacedWaitHook(nullptr);
    const auto start = Clock::now();
    long long clickedAt = -1;
    driver::After(100, [&] {
        driver::Click(controls::kInvite);
        clickedAt = MsSince(start);
    });
    EXPECT_TRUE(PacedWait(1000));
    EXPECT_GE(MsSince(start), 1000);
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_GE(clickedAt, 100);
    EXPECT_LT(clickedAt, 1000) << "handled during the pause, not after it";
}

// A pause sleeps between events: a quiet 200 ms pause with the window up takes a few passes
// through the event queue, where one that polled would take thousands. (Passes, not time.)
TEST_F(ProgressLogTest, QuietPauseSleepsInsteadOfPolling) {
    pauseFor = [](std::size_t) { return -2'000'000; };  // 200 ms
    platform::window::ProcessPendingEvents();           // what showing the window left
    const std::uint64_t before = platform::window::testing::EventPasses();
    EXPECT_TRUE(PacedWait(1000));
    EXPECT_LT(platform::window::testing::EventPasses() - before, 10u);
}

TEST_F(ProgressLogTest, NestedPauseEndsFirst) {
    pauseFor = [](std::size_t n) { return n == 1 ? -1'000'000 : -3'000'000; };  // 100, 300 ms
    std::vector<std::string> order;
    driver::After(0, [&] {
        PacedWait(1000);
        order.push_back("inner");
    });
    const auto start = Clock::now();
    PacedWait(1000);
    order.push_back("outer");
    EXPECT_GE(MsSince(start), 300);
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
}

// Without a timer the pause sleeps in slices and handles events between them; a toolkit timer
// due during the pause fires within it even when the pass it falls in runs past the end of the
// pause (here a handler that takes longer than the whole pause; on a busy machine, the
// scheduler).
TEST_F(ProgressLogTest, PauseStillEndsAndStaysLiveWithoutATimer) {
    platform::window::testing::SetTimerFailure(true);
    pauseFor = [](std::size_t) { return -600'000; };  // 60 ms
    bool handled = false;
    driver::After(10, [&] { handled = true; });  // a toolkit timer, not the seam's
    driver::After(0, [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); });
    const auto start = Clock::now();
    const bool over = PacedWait(1000);
    platform::window::testing::SetTimerFailure(false);
    EXPECT_TRUE(over);
    EXPECT_GE(MsSince(start), 60);
    EXPECT_TRUE(handled);
}

TEST_F(ProgressLogTest, PauseEndsAtOnceWhenTheWindowIsDestroyed) {
    SetPacedWaitHook(nullptr);
    driver::After(50, [] { driver::PressEscape(controls::kCookieBox); });
    const auto start = Clock::now();
    EXPECT_FALSE(PacedWait(30, 1));  // thirty seconds
    EXPECT_LT(MsSince(start), 10'000);
    EXPECT_FALSE(program->Window().Exists());
}

}  // namespace
}  // namespace qelvo::app::testing
