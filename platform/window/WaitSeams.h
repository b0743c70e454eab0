#pragma once
// Private to this layer: the state behind Wait.h's test seams, shared by the back-ends.

#include <cstdint>

namespace qelvo::platform::window::detail {

/// Whether WaitableTimer::Set must fail (testing::SetTimerFailure).
[[nodiscard]] bool TimersFail();
/// Counts one call of WaitForTimerOrInput or ProcessPendingEvents (testing::EventPasses).
void CountEventPass();

}  // namespace qelvo::platform::window::detail
