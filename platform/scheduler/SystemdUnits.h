#pragma once
// The systemd user units of the daily run, as text (Linux only).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelvo::platform::scheduler {

/// The first line of every file --daily writes: only such files are ever removed again.
inline constexpr std::string_view kWrittenMark = "# Written by qelvo --daily";
inline constexpr std::string_view kTimerName = "qelvo-check.timer";
inline constexpr std::string_view kServiceName = "qelvo-check.service";
inline constexpr std::string_view kDropInName = "daily-time.conf";

/// The service for a program outside the package: runs `program` with `arguments` once (a
/// path systemd refuses to start, with a quote, a backslash or a control character, through
/// /bin/sh); a stop at logout (130) is no failure. No network dependency: a user manager has no
/// network-online.target.
[[nodiscard]] std::string ServiceUnit(const std::string& program,
                                      const std::vector<std::string>& arguments);
/// The timer for a program outside the package, as the package's own.
[[nodiscard]] std::string TimerUnit();
/// The drop-in that sets the timer's time.
[[nodiscard]] std::string TimeDropIn(int hour, int minute);
/// The time a drop-in of ours sets; nullopt for any other text.
[[nodiscard]] std::optional<std::pair<int, int>> DropInTime(std::string_view text);

/// One word of an ExecStart line: quoted, with systemd's specifiers and variables kept as
/// they are (% doubled, and $ in an argument: systemd substitutes no variable in the
/// `program`'s path, where $$ would stay two; \ and " escaped, control characters as \xNN),
/// so that systemd passes exactly `word`.
[[nodiscard]] std::string ExecWord(std::string_view word, bool program = false);
/// The words of an ExecStart value as systemd reads them: quotes and C escapes undone, %% and
/// (after the program's path) $$ single again, other specifiers and variables left as
/// written; nullopt for a value systemd would refuse (an open quote, an unknown escape).
[[nodiscard]] std::optional<std::vector<std::string>> ExecWords(std::string_view value);
/// The program the service unit `text` starts: the first word of its first ExecStart= after
/// the last empty one (the program ServiceUnit hands to /bin/sh); empty when there is none.
[[nodiscard]] std::string ServiceProgram(std::string_view text);
/// The whole command of that ExecStart=: the program, then its arguments; empty for none.
[[nodiscard]] std::vector<std::string> ServiceCommand(std::string_view text);

}  // namespace qelvo::platform::scheduler
