#pragma once
// The command-line front of `qelvo`: every mode but the window runs here, without any window
// code; the window's library (WindowEntry.h) is loaded only when the window opens.

#include "app/cli/CommandLine.h"

namespace qelvo::app {

/// The program's version, as --version prints it and the package carries it.
inline constexpr const char* kVersion = QELVO_VERSION;

/// The whole program: command line, then the unattended run, the daily-run commands, or the
/// window, which the window's library runs (when it cannot open: kExitNoWindow with a line on
/// standard error). Returns the process's exit status (run/ExitStatus.h); a bad
/// command line gives kExitUsage with a message and the usage on standard error.
int Main(int argc, char** argv);

}  // namespace qelvo::app
