#pragma once
// What both back-ends of StopRequests share: the flag, the sleepers' wake-up and the one call
// of onStop. The back-end calls Stop() from a thread of its own, never in a signal handler.

#include <condition_variable>
#include <functional>
#include <mutex>

#include "platform/console/Console.h"

namespace qelvo::platform::console {

struct StopRequests::State {
    std::mutex mutex;
    std::condition_variable woken;
    bool stopped = false;
    bool hungUp = false;
    std::function<void()> onStop;

    void Stop(bool hangUp = false);
};

/// The back-end: routes the platform's stop requests to state.Stop() while installed.
void InstallStopHandlers(StopRequests::State& state);
void RemoveStopHandlers();

}  // namespace qelvo::platform::console
