#include "app/window/Program.h"

#include "app/daily/DailyRuns.h"
#include "app/run/CheckRun.h"
#include "app/window/MainWindow.h"
#include "app/window/WindowRun.h"

namespace qelvo::app {

// Whether the document's engine could be set up is not looked at: the window is shown either
// way, and a document without engine makes every run end at its code test.
Program::Program() : dailyRuns_(SystemDailyRuns()) {
    window_ = std::make_unique<MainWindow>(RunCheck);
    window_->UseDailyRuns(*dailyRuns_);
    window_->CreateAndShow();
    // The first check run's Parse then finds its engine ready.
    ActivityJson->StartSpareEngine();
}

Program::~Program() {
    window_->Destroy();
    window_.reset();
}

void Program::RunMessageLoop() {
    window_->RunMessageLoop();
}

MainWindow& Program::Window() {
    return *window_;
}

}  // namespace qelvo::app
