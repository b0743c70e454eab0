// The program's window over a scripted daily run whose last scheduled run the service refused,
// for the pictures of tools/screenshot.sh (not a test): the real window and dialog, with the
// daily runs' state made up. `window-shot dialog` opens the dialog as well.
#include <chrono>
#include <string_view>

#include "app/MainWindow.h"
#include "app/Program.h"
#include "platform/window/Application.h"
#include "tests/app/FakeDailyRuns.h"
#include "tests/platform/window/Driver.h"

namespace {

using namespace qelvo::app;
namespace driver = qelvo::platform::window::driver;

RunRecord Run(int daysAgo, int status, const char* before, const char* after) {
    RunRecord record;
    record.start = std::chrono::system_clock::now() - std::chrono::hours(24 * daysAgo);
    record.end = record.start + std::chrono::seconds(40);
    record.scheduled = true;
    record.status = status;
    record.activityBefore = before;
    record.activityAfter = after;
    return record;
}

}  // namespace

int main(int argc, char** argv) {
    qelvo::platform::window::Application platform(argc, argv);
    testing::FakeDailyRuns runs;
    runs.stored = qelvo::Text("session=old");
    runs.state.time = DailyTime{9, 0};
    runs.state.nextRun = "2026-12-15 09:00";
    runs.state.cookiePlace = "~/.config/qelvo/cookie";
    runs.state.lastRuns = {Run(0, 1, "120", ""), Run(1, 0, "100", "120"), Run(2, 0, "80", "100")};
    runs.state.attention = Attention::kCookieRefused;
    Program program;
    program.Window().UseDailyRuns(runs);
    driver::SetText(controls::kCookieBox, "session=demo; uid=10086");
    if (argc > 1 && std::string_view(argv[1]) == "dialog")
        driver::After(500, [] { driver::Click(controls::kDaily); });
    program.RunMessageLoop();
    return 0;
}
