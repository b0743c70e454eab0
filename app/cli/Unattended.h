#pragma once
// `qelvo --check`: one check run without a window, its lines on standard output, its outcome
// in the exit status.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run/CheckRun.h"
#include "app/run/ExitStatus.h"
#include "text/Text.h"

namespace qelvo::app {

/// A line of the run as standard output shows it, without its line break: LogLineText in
/// UTF-8, each control byte other than tab replaced by a blank, so that one line of the run
/// stays one line of output and no answer can send control sequences to a terminal.
[[nodiscard]] std::string ConsoleLine(const Text& message);

/// A service's reason (GBK) as a message quotes it: `it said "…"` in UTF-8, bounded as a log
/// line bounds it, control bytes blanked; "it gave no reason" for an empty one.
[[nodiscard]] std::string ReasonInWords(const Text& reason);

/// The exit status an unattended run ends with.
[[nodiscard]] ExitStatus ExitStatusOf(const CheckOutcome& outcome);

/// The message on standard error for a run that ended with `outcome`; empty for none.
[[nodiscard]] std::string OutcomeMessage(const CheckOutcome& outcome);

/// Writes `text` (lines, each ending with a line break) to standard output: kExitDone, or the
/// status of output that cannot be written (a message on standard error unless the reader of
/// a pipe went away).
[[nodiscard]] ExitStatus WriteOutput(std::string_view text);

/// The cookie of a cookie file (`path`, "-" for standard input), read by ReadCookieFile;
/// nullopt when it cannot be used, the message then on standard error.
[[nodiscard]] std::optional<Text> ReadCookieFileOrSay(std::string_view path);

struct UnattendedOptions {
    std::string cookieFile;     ///< a path, "-" for standard input; unused with storedCookie
    std::string cookieFrom{};   ///< "firefox[:PROFILE]": read from Firefox instead
    bool storedCookie = false;  ///< the cookie --daily stored (none: kExitCookie)
    bool scheduled = false;     ///< started by the daily schedule
};

/// `qelvo --check`: reads the cookie, runs one check run with its lines on standard output and
/// returns the exit status. A scheduled run whose requests failed (kExitRequestFailed,
/// kExitServiceFailed) runs again after each wait of the retry waits (daily/RetryPolicy.h),
/// never after another end. A stop request ends the run at once, a wait too: the pause or
/// request in progress is cut short and nothing follows. Output that can no longer be written
/// ends the run before another request. Every run, a refused cookie file's too, appends its
/// record to the history (a history that cannot be written is reported on standard error and
/// changes nothing else); a scheduled one then tells the person what only they can mend
/// (Notice.h). Constructs no window and needs no display.
[[nodiscard]] ExitStatus RunUnattended(const UnattendedOptions& options);

}  // namespace qelvo::app
