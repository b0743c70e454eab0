// The program's window over a scripted daily run whose last scheduled run the service refused,
// for the pictures of tools/screenshot.sh (not a test): the real window and dialog, with the
// daily runs' state made up. `window-shot dialog` opens the dialog as well; `window-shot time N`
// opens and cancels it N times and prints the median time from the click on 复选框1 to the
// dialog shown ("dialog_open_us N"), then exits. `window-shot channels` keeps two made-up push
// channels (in the profile it is given: tools/screenshot.sh gives it one of its own), opens the
// dialog and its push channels' dialog over it, and adds a third there.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <vector>

#include "app/notify/Notify.h"
#include "app/window/ChannelsDialog.h"
#include "app/window/DailyDialog.h"
#include "app/window/MainWindow.h"
#include "app/window/Program.h"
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
    runs.state.cookieEnd = CookieEnd{1'799'568'000};  // 2027-01-10 08:00 UTC
    runs.state.lastRuns = {Run(0, 1, "120", ""), Run(1, 0, "100", "120"), Run(2, 0, "80", "100")};
    runs.state.attention = Attention::kCookieRefused;
    Program program;
    program.Window().UseDailyRuns(runs);
    driver::SetText(controls::kCookieBox, "session=demo; uid=10086");
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "dialog")
        driver::After(500, [] { driver::Click(controls::kDaily); });
    if (mode == "channels") {
        (void)StoreChannelList({{.url = "wecombot://3f2a9c1e-77d0-4b5e-9a61-0c5d8e2f4b19"},
                                {.url = "tgram://123456789:AAEhBOweik6ad9r/42", .everyRun = true}});
        driver::After(500, [] { driver::Click(controls::kDaily); });
        driver::After(800, [] { driver::Click(dailyControls::kChannels); });
        driver::After(1100, [] {
            driver::SetText(channelControls::kUrl, "barks://api.day.app/x7Kq2mPz9RtYw4");
            driver::Click(channelControls::kAdd);
        });
    }
    if (mode == "time") {
        const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
        std::vector<long long> us;
        driver::After(300, [&] {  // after the start-up's own work
            using Clock = std::chrono::steady_clock;
            for (int i = 0; i < rounds; ++i) {
                Clock::time_point shown;
                // Polled from the dialog's own loop: the first pass after it is shown.
                std::function<void()> poll = [&] {
                    if (!driver::DialogShown()) {
                        driver::After(0, poll);
                        return;
                    }
                    shown = Clock::now();
                    driver::Click(dailyControls::kCancel);
                };
                driver::After(0, poll);
                const Clock::time_point start = Clock::now();
                driver::Click(controls::kDaily);  // returns when the dialog is closed
                us.push_back(
                    std::chrono::duration_cast<std::chrono::microseconds>(shown - start).count());
            }
            std::sort(us.begin(), us.end());
            std::printf("dialog_open_us %lld\n", us[us.size() / 2]);
            program.Window().Destroy();
        });
    }
    program.RunMessageLoop();
    return 0;
}
