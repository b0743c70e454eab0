#pragma once
// When a scheduled run is tried again, and how long a whole scheduled run may take.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qelvo::app {

using namespace std::chrono_literals;

/// The waits before a scheduled run's retries, in order; their number is the number of retries.
/// A request-layer failure or a failing service often passes within the hour.
inline constexpr std::chrono::minutes kRetryWaits[] = {2min, 10min, 30min};

/// The longest one attempt is expected to take: two task-list fetches and 36 page views with
/// their pauses are under two minutes; the rest is room for a slow service within the
/// request layer's limits.
inline constexpr std::chrono::minutes kAttemptAllowance = 15min;

/// The limit the scheduler puts on one scheduled run: every attempt at its allowance and
/// every wait. The Windows task and the systemd service are registered with it.
inline constexpr std::chrono::minutes kScheduledRunLimit = [] {
    std::chrono::minutes total = kAttemptAllowance;
    for (const std::chrono::minutes wait : kRetryWaits)
        total += wait + kAttemptAllowance;
    return total;
}();
static_assert(kScheduledRunLimit <= 2h, "the Windows task's limit is two hours at most here");

/// Whether a scheduled run that ended with `status` (ExitStatus) is tried again: only what may
/// pass by itself, a request that failed or a service that failed; never a refused cookie.
[[nodiscard]] constexpr bool RetriedAfter(int status) {
    return status == 3 || status == 7;  // kExitRequestFailed, kExitServiceFailed
}

/// The waits in force: kRetryWaits, or those of the environment variable
/// QELVO_TEST_RETRY_WAITS (comma-separated whole seconds, "1,1,1"; "" for no retry), which
/// lets a test of the real scheduler run the retries in seconds. A value that is not such a
/// list is ignored.
[[nodiscard]] std::vector<std::chrono::milliseconds> RetryWaits();

/// "2, 10 and 30 minutes": the waits as the help and the messages say them.
[[nodiscard]] std::string RetryWaitsInWords();

/// Seams for tests. Not for the system's code.
namespace testing {
/// Replaces the waits RetryWaits gives in this process; nullopt restores them.
void SetRetryWaits(std::optional<std::vector<std::chrono::milliseconds>> waits);
}  // namespace testing

}  // namespace qelvo::app
