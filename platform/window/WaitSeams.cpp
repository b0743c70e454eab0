#include "platform/window/WaitSeams.h"

#include "platform/window/Wait.h"

namespace qelvo::platform::window {

namespace {
// Waits run on the window thread only.
bool g_failTimers = false;
std::uint64_t g_eventPasses = 0;
}  // namespace

bool detail::TimersFail() {
    return g_failTimers;
}

void detail::CountEventPass() {
    ++g_eventPasses;
}

void testing::SetTimerFailure(bool fail) {
    g_failTimers = fail;
}

std::uint64_t testing::EventPasses() {
    return g_eventPasses;
}

}  // namespace qelvo::platform::window
