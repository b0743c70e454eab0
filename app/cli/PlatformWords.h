#pragma once
// The parts of the command line's texts that differ between platforms: each platform's own
// advice (how a file is kept private, who can read a command line) and the stops it knows.

#include <string>

namespace qelvo::app {

struct PlatformWords {
    /// The help's lines for `--cookie-file PATH` after its first line, each ending with "\n".
    std::string cookieFileHelp;
    /// The help's paragraph on why there is no --cookie option (who can read a command line).
    std::string noCookieOption;
    /// The refusal of --cookie: why, and where the cookie goes instead.
    std::string cookieOptionRefusal;
    /// The help's line (or lines) for exit status 4.
    std::string unusableCookieFile;
    /// The help's status lines for the window that cannot open and the stop requests.
    std::string stopStatuses;
};

/// This platform's words, in the person's language.
[[nodiscard]] PlatformWords Words();

}  // namespace qelvo::app
