#pragma once
// The command line: its options, what they mean, and the texts that explain them.

#include <optional>
#include <string>

#include "text/Text.h"

namespace qelvo::app {

/// The parsed command line. Options: `--service URL`, `--check`, `--cookie-file PATH` (each
/// also as `--name=VALUE` where it takes a value), `--help`, `--version`. There is no
/// `--cookie`: a command line is visible to every user of the machine.
struct CommandLine {
    enum class Mode { kWindow, kCheck, kHelp, kVersion };
    Mode mode = Mode::kWindow;
    std::optional<Text> service;
    std::string cookieFile;  ///< kCheck: a path, or "-" for standard input
    std::string error;       ///< empty when the command line is valid
};
[[nodiscard]] CommandLine ParseCommandLine(int argc, const char* const* argv);

/// What `--help` prints: the usage, the options and the exit statuses.
[[nodiscard]] std::string UsageText();

/// The usage lines alone, each ending with a line break, as a usage error shows them.
[[nodiscard]] std::string UsageLines();

}  // namespace qelvo::app
