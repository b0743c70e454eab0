#pragma once
// The seam between `qelvo` and its window's library (qelvo-window.so, qelvo-window.dll beside
// the program): the one function the library exports. Nothing but the command line crosses
// it; each side keeps its own copy of the program's code and state.

namespace qelvo::app {

/// The entry's name in the library, and its type.
inline constexpr const char* kWindowEntryName = "qelvo_window_main";
using WindowEntry = int (*)(int argc, char** argv);

}  // namespace qelvo::app

/// What `qelvo` without --check, --daily, --status, --help or --version does once a display
/// is there: reads the same command line (--service reaches the window), brings up the
/// window system, runs the program (Program.h) until its window is gone and returns
/// kExitDone.
extern "C" int qelvo_window_main(int argc, char** argv) noexcept;
