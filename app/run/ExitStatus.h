#pragma once
// The exit statuses of the program, and their meaning in a few words.

#include <string>

namespace qelvo::app {

/// Exit statuses of the program. The window ends with kExitDone; kExitUsage for any mode.
enum ExitStatus : int {
    kExitDone = 0,           ///< every task the program can do is done
    kExitRefused = 1,        ///< the service refused the cookie or reported a failure
    kExitUsage = 2,          ///< bad command line (the usage follows on standard error)
    kExitRequestFailed = 3,  ///< a request failed (unreachable, certificate, time-out, too large)
    kExitCookie = 4,         ///< the cookie file cannot be used
    kExitEngine = 5,         ///< the script engine cannot be started (qelvo-script missing)
    kExitOutput = 6,         ///< standard output cannot be written (full disk, closed stream)
    kExitServiceFailed = 7,  ///< the service's answer was no task list: the service failed
    kExitDailySetUp = 8,     ///< the daily run cannot be set up, removed or read
    kExitNoWindow = 9,       ///< the window cannot open here: no display, or its library is
                             ///< missing or cannot be loaded
    kExitChannel = 10,       ///< --notify: a channel URL of no known form or missing its key,
                             ///< a host that is not http(s), a list damaged or not ours
    kExitPushFailed = 11,    ///< --notify test: a channel did not take the test message
    kExitHangUp = 129,       ///< stopped by SIGHUP (the terminal or session went away)
    kExitStopped = 130,      ///< stopped by SIGINT/SIGTERM (Ctrl+C, Ctrl+Break, console closed)
    kExitBrokenPipe = 141,   ///< standard output's reader went away (`| head -1`); no message
};

/// The meaning of an exit status in a few English words ("done", "cookie refused", ...).
[[nodiscard]] std::string StatusMeaning(int status);

}  // namespace qelvo::app
