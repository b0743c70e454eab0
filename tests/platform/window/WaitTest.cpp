#include "platform/window/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <vector>

#include "tests/platform/window/Driver.h"

namespace qelvo::platform::window {
namespace {

using std::chrono::steady_clock;

std::int64_t MsSince(steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start)
        .count();
}

// Whole microseconds, rounded up: a pause never ends early; due times of zero and above wait
// nothing; the longest due time is exact.
TEST(DueTimeToWaitUs, RoundsUpAndCoversTheWholeRange) {
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t dueTime;
        std::int64_t waitUs;
    } cases[] = {
        {0, 0},
        {5, 0},
        {kMax, 0},
        {-1, 1},
        {-9, 1},
        {-10, 1},
        {-11, 2},
        {-10'000'000, 1'000'000},
        {kMin, 922'337'203'685'477'581},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DueTimeToWaitUs(c.dueTime), c.waitUs) << c.dueTime;
    }
}

// The pause loop a caller builds from these pieces; returns how many input wake-ups it saw.
int Pause(WaitableTimer& timer) {
    int wakeUps = 0;
    for (;;) {
        const int r = WaitForTimerOrInput(timer);
        if (r == kTimerSignalled)
            return wakeUps;
        EXPECT_EQ(r, kInputWaiting);
        ++wakeUps;
        ProcessPendingEvents();
    }
}

TEST(WaitableTimer, FiresAfterItsDueTimeWhileEventsKeepBeingHandled) {
    WaitableTimer timer;
    ASSERT_TRUE(timer.Set(-1'500'000));  // 150 ms
    int ticks = 0;
    bool paused = true;
    std::function<void()> traffic = [&] {
        ++ticks;
        if (paused)
            driver::After(10, traffic);
    };
    driver::After(10, traffic);
    const auto start = steady_clock::now();
    const int wakeUps = Pause(timer);
    paused = false;
    EXPECT_GE(MsSince(start), 150);
    EXPECT_GE(ticks, 3) << "events are handled during the pause";
    EXPECT_GE(wakeUps, 3);
    EXPECT_EQ(WaitForTimerOrInput(timer), kWaitFailed) << "one-shot: fired once, then unset";
    const auto drain = steady_clock::now();
    while (MsSince(drain) < 30)  // the last tick, so it runs while `traffic` lives
        ProcessPendingEvents();
}

// Between events the thread sleeps: a quiet 200 ms pause wakes up a few times at most, where
// a wait that polled would come back thousands of times.
TEST(WaitableTimer, QuietPauseSleepsUntilItsTimer) {
    ProcessPendingEvents();
    WaitableTimer timer;
    ASSERT_TRUE(timer.Set(-2'000'000));
    EXPECT_LT(Pause(timer), 10);
}

TEST(WaitableTimer, ZeroOrPositiveDueTimeFiresAtOnce) {
    for (std::int64_t due :
         {std::int64_t{0}, std::int64_t{1}, std::int64_t{132'000'000'000'000'000}}) {
        SCOPED_TRACE(due);
        WaitableTimer timer;
        ASSERT_TRUE(timer.Set(due));
        EXPECT_EQ(WaitForTimerOrInput(timer), kTimerSignalled);
    }
}

// Due times far past the toolkit's int milliseconds must neither wrap into a short pause nor
// overflow: the wait only wakes for input.
TEST(WaitableTimer, HugeDueTimesDoNotFireEarly) {
    for (std::int64_t due :
         {std::numeric_limits<std::int64_t>::min(), std::int64_t{-3'240'000'000'000'000'000},
          std::int64_t{-72'000'000'000}}) {
        SCOPED_TRACE(due);
        WaitableTimer timer;
        ASSERT_TRUE(timer.Set(due));
        bool woke = false;
        driver::After(30, [&] { woke = true; });
        while (!woke)
            ASSERT_EQ(WaitForTimerOrInput(timer), kInputWaiting);
    }
}

// The toolkit counts whole milliseconds: due times below one or between two must not be cut
// short by rounding, nor taken as "at once".
TEST(WaitableTimer, ShortDueTimesNeverEndEarly) {
    for (std::int64_t due : {-9'999, -15'000, -25'000, -50'000}) {  // 0.9999 ms to 5 ms
        SCOPED_TRACE(due);
        const auto start = steady_clock::now();
        WaitableTimer timer;
        ASSERT_TRUE(timer.Set(due));
        Pause(timer);
        EXPECT_GE(std::chrono::duration_cast<std::chrono::nanoseconds>(steady_clock::now() - start)
                      .count(),
                  -due * 100);
    }
}

TEST(WaitableTimer, UnsetOrFailedTimerReportsFailure) {
    WaitableTimer unset;
    EXPECT_EQ(WaitForTimerOrInput(unset), kWaitFailed);
    testing::SetTimerFailure(true);
    WaitableTimer failing;
    EXPECT_FALSE(failing.Set(-10'000));
    EXPECT_EQ(WaitForTimerOrInput(failing), kWaitFailed);
    testing::SetTimerFailure(false);
    EXPECT_TRUE(failing.Set(-10'000));
    Pause(failing);
}

// A pause started by a handler inside another pause ends first, even when the outer timer
// runs out meanwhile; the outer one then ends at its next wake-up.
TEST(WaitableTimer, NestedPauseEndsInnerFirst) {
    std::vector<const char*> order;
    WaitableTimer outer;
    ASSERT_TRUE(outer.Set(-300'000));  // 30 ms
    driver::After(0, [&] {
        WaitableTimer inner;
        ASSERT_TRUE(inner.Set(-1'000'000));  // 100 ms, outlasting the outer one
        Pause(inner);
        order.push_back("inner");
    });
    const auto start = steady_clock::now();
    Pause(outer);
    order.push_back("outer");
    EXPECT_GE(MsSince(start), 100);
    EXPECT_EQ(order, (std::vector<const char*>{"inner", "outer"}));
}

}  // namespace
}  // namespace qelvo::platform::window
