#pragma once
// The check run's rhythm in the window: one line per step in the log box, and pauses that keep
// the window live. What every front-end shares is in ProgressLog.h.

#include <cstdint>
#include <optional>

#include "text/Text.h"

namespace qelvo::app {

/// Appends LogLineText(message) + CR LF at the end of 编辑框_log and scrolls it into view. Line
/// breaks inside `message` are kept (only the first line then carries ">>> "); what the user
/// typed into the box stays. No effect unless the window is open (MainWindow::Exists).
void LogLine(const Text& message);

/// Pauses for `interval` in `unit` (0 or absent: milliseconds, 1 seconds, 2 minutes, 3 hours,
/// any other value: that many milliseconds per interval), handling window events as they
/// arrive and sleeping in between. A handler that pauses inside this pause ends first.
/// Returns true when the time is over; false when the window was destroyed during the pause,
/// which then ends at once. When no timer can be had, it still ends after about the interval.
/// Its length is PauseDueTime's (ProgressLog.h).
bool PacedWait(std::optional<std::int64_t> interval, std::optional<std::int32_t> unit = {});

}  // namespace qelvo::app
