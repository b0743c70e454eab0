#pragma once
// The window program from start-up to exit, as the window's library runs it (WindowEntry.h).

#include <memory>

#include "app/run/Language.h"
#include "app/run/ProgramValues.h"

namespace qelvo::app {

class DailyRuns;
class MainWindow;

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
    LanguageScope chinese_{Language::kChinese};  // the window and its dialog speak Chinese
    ProgramValues values_;                       // it outlives the window
    std::unique_ptr<DailyRuns> dailyRuns_;       // the window's 复选框1 acts on them
    std::unique_ptr<MainWindow> window_;
};

}  // namespace qelvo::app
