#include "app/window/ProgressLogWindow.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/run/ProgressLog.h"
#include "app/window/MainWindow.h"
#include "platform/window/Wait.h"

namespace qelvo::app {

namespace pw = platform::window;

namespace {

std::int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// The deadline of a due time in microseconds, for when no timer does the counting.
std::int64_t DeadlineUs(std::int64_t dueTime) {
    return NowUs() + PauseWaitUs(dueTime);
}

// Without a timer there is nothing to sleep on until the deadline, so sleep in short slices
// and handle the events that came in meanwhile. Whether the deadline has passed is judged
// before a pass, not after it: a pass that runs past the deadline (a slow handler, a busy
// machine) is followed by one more, so every event that came in before the deadline is handled
// within the pause.
bool SleepInSlices(std::int64_t deadlineUs) {
    constexpr std::int64_t kSliceUs = 10'000;
    for (;;) {
        const bool over = NowUs() >= deadlineUs;
        pw::ProcessPendingEvents();
        if (WindowClosed())
            return false;
        if (over)
            return true;
        const std::int64_t left = deadlineUs - NowUs();
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(std::min(left, kSliceUs)));
    }
}

}  // namespace

void LogLine(const Text& message) {
    MainWindow* window = MainWindow::Current();
    if (!window || !window->Exists())
        return;
    window->AppendToLog(LogLineText(message) + Text("\r\n"));
}

bool PacedWait(std::optional<std::int64_t> interval, std::optional<std::int32_t> unit) {
    const std::int64_t dueTime = PauseDueTime(interval, unit);
    const std::int64_t deadlineUs = DeadlineUs(dueTime);
    pw::WaitableTimer timer;
    if (!timer.Set(dueTime))
        return SleepInSlices(deadlineUs);
    for (;;) {
        const int woke = pw::WaitForTimerOrInput(timer);
        if (woke == pw::kTimerSignalled)
            return true;
        if (woke == pw::kWaitFailed)
            return SleepInSlices(deadlineUs);
        pw::ProcessPendingEvents();
        if (WindowClosed())
            return false;
    }
}

}  // namespace qelvo::app
