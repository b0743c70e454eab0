#pragma once
// The program from start-up to exit.

#include <memory>
#include <string>

#include "app/ProgramValues.h"
#include "text/Text.h"

namespace qelvo::app {

class DailyRuns;
class MainWindow;

/// The program's version, as --version prints it and the package carries it.
inline constexpr const char* kVersion = QELVO_VERSION;

/// Start-up after the platform is up: the program-wide values (ActivityJson constructed, their
/// release as the exit clean-up), then 窗口 created and shown.
class Program {
  public:
    Program();
    /// Destroys the window if it still exists, then runs the exit clean-up (ProgramValues).
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    /// The message loop: returns when the window has been destroyed.
    void RunMessageLoop();
    [[nodiscard]] MainWindow& Window();

  private:
    ProgramValues values_;                  // first in, last out: it outlives the window
    std::unique_ptr<DailyRuns> dailyRuns_;  // the window's 复选框1 acts on them
    std::unique_ptr<MainWindow> window_;
};

/// The whole program: command line, platform, start-up, message loop (or the unattended run),
/// clean-up. Returns the process's exit status (Unattended.h: ExitStatus); a bad command line
/// gives kExitUsage with a message and the usage on standard error.
int Main(int argc, char** argv);

}  // namespace qelvo::app
