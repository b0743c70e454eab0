#pragma once
// The parts of the command line's texts that differ between platforms: each platform's own
// advice (how a file is kept private, who can read a command line) and the stops it knows.

#include <string_view>

namespace qelvo::app {

struct PlatformWords {
    /// The help's lines for `--cookie-file PATH` after its first line, each ending with "\n".
    std::string_view cookieFileHelp;
    /// Who can read a program's command line, and how: completes "every ... can read".
    std::string_view commandLineReaders;
    /// Where a cookie file should be, as the `--cookie` refusal advises.
    std::string_view privateFileAdvice;
    /// Exit status 4's reasons, after "the cookie file cannot be used ".
    std::string_view unusableCookieFile;
    /// The help's status lines for the window that cannot open and the stop requests.
    std::string_view stopStatuses;
};

/// This platform's words.
[[nodiscard]] const PlatformWords& Words();

}  // namespace qelvo::app
