#pragma once
// The check run's rhythm, as every front-end shares it: how a line and a value read, and how
// long a pause lasts. The window's half (the log box, pauses that keep it live) is in
// ProgressLogWindow.h.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "text/Text.h"

namespace qelvo::app {

/// The longest value from an answer that a log line shows unchanged, in bytes of GBK text.
/// Every real value is far shorter; a longer one would only freeze the log box laying out one
/// line and fill memory with it.
inline constexpr std::size_t kMaxLogValueBytes = 4096;

/// `value` as a log line shows it: unchanged up to kMaxLogValueBytes bytes; a longer one cut
/// to its whole characters within that many bytes (a byte >= 0x80 starts a two-byte
/// character), then "…" (A1 AD).
[[nodiscard]] Text LogValue(const Text& value);

/// A log line as shown, without its line break: ">>> " + message. Every sink of a check run
/// shows its lines in this form.
[[nodiscard]] Text LogLineText(const Text& message);

/// The due time a pause of `interval` in `unit` waits for: PacedWaitDueTime, or what the test
/// hook below makes of it. Every pause of a check run, in the window or not, takes its length
/// from here.
[[nodiscard]] std::int64_t PauseDueTime(std::optional<std::int64_t> interval,
                                        std::optional<std::int32_t> unit = {});

/// The due time a pause waits for, before the test hook, in 100-ns ticks, negative = relative:
/// interval times the unit's multiplier times -10000, truncated toward zero and saturated at the
/// int64 limits. An absent interval with unit 0 (or absent) counts as 18,000,000 times a multiplier
/// of 18,000,000 (-3.24e18, a pause without end); with another unit it counts as 0.
[[nodiscard]] std::int64_t PacedWaitDueTime(std::optional<std::int64_t> interval,
                                            std::optional<std::int32_t> unit);

/// How long a pause of `dueTime` (as PauseDueTime gives it) lasts, in whole microseconds rounded
/// up so that a pause never ends early; 0 for a due time of zero or above. Every length is exact
/// (INT64_MIN included).
[[nodiscard]] constexpr std::int64_t PauseWaitUs(std::int64_t dueTime) {
    // Dividing before negating keeps INT64_MIN in range.
    return dueTime >= 0 ? 0 : -(dueTime / 10) + (dueTime % 10 != 0 ? 1 : 0);
}

/// Seams for tests. Not for the system's code.
namespace testing {
/// Every pause (PauseDueTime) hands its due time to `hook` and waits for the due time the hook
/// returns instead (0: not at all). An empty function restores the real pauses.
void SetPacedWaitHook(std::function<std::int64_t(std::int64_t dueTime)> hook);
}  // namespace testing

}  // namespace qelvo::app
