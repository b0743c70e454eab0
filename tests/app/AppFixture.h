#pragma once
// The whole program, its service simulated on 127.0.0.1, with the message box, the browser
// and the pauses recorded instead of happening. The window is reached through the test driver
// (tests/platform/window/Driver.h), so a test that uses only this fixture runs on every
// back-end: Qt's offscreen platform, and Win32 under Wine (where `sim` is a Linux qelvo-sim
// process, SimServerWine.cpp).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/run/Addresses.h"
#include "app/run/ProgressLog.h"
#include "app/window/DailyDialog.h"
#include "app/window/MainWindow.h"
#include "app/window/Program.h"
#include "json/JsonDocument.h"
#include "platform/window/Desktop.h"
#include "tests/platform/window/Driver.h"
#include "tools/qelvo-sim/SimServer.h"

namespace qelvo::app::testing {

inline std::string U8(std::u8string_view s) {
    return std::string(s.begin(), s.end());
}

// The simulated service sets a cookie of its own with every answer; no request of the program
// may send it back.
inline constexpr const char* kServiceSetCookie = "sid=from-service; Path=/";

class AppTest : public ::testing::Test {
  protected:
    sim::SimServer sim{
        sim::Options{.lifetime = std::chrono::seconds(120), .setCookie = kServiceSetCookie}};
    std::unique_ptr<Program> program;
    std::vector<std::int64_t> dueTimes;                 // one per PacedWait, as computed
    std::function<std::int64_t(std::size_t)> pauseFor;  // 1-based pause number -> due time
    std::vector<std::pair<std::string, std::string>> messageBoxes;  // text, caption (GBK)
    std::vector<std::string> opened;                                // browser addresses

    void SetUp() override {
        ASSERT_TRUE(sim.Start());
        SetServiceBase(Text(sim.BaseUrl()));
        platform::window::testing::SetMessageBoxHook(
            [this](const std::string& text, const std::string& caption) {
                messageBoxes.push_back({text, caption});
            });
        platform::window::testing::SetBrowserHook(
            [this](const std::string& address) { opened.push_back(address); });
        SetPacedWaitHook([this](std::int64_t due) {
            dueTimes.push_back(due);
            return pauseFor ? pauseFor(dueTimes.size()) : 0;
        });
        program = std::make_unique<Program>();
    }

    void TearDown() override {
        program.reset();
        SetPacedWaitHook(nullptr);
        platform::window::testing::SetMessageBoxHook(nullptr);
        platform::window::testing::SetBrowserHook(nullptr);
        SetServiceBase(Text(kDefaultServiceBase));
    }

    static void TypeCookie(const std::string& utf8) {
        platform::window::driver::SetText(controls::kCookieBox, utf8);
    }
    static void ClickCheck() { platform::window::driver::Click(controls::kCheck); }
    // One run: the click returns when the run (and any run nested in it) has ended.
    static void Run(const std::string& cookie) {
        TypeCookie(cookie);
        ClickCheck();
    }

    /// Runs the program's message loop until the window is closed; a close that never comes
    /// destroys the window after `limit` instead of hanging. False when that happened.
    bool RunMessageLoopUntilClosed(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const int watchdog = platform::window::driver::After(
            static_cast<int>(limit.count()), [this] { program->Window().Destroy(); });
        program->RunMessageLoop();
        return platform::window::driver::Cancel(watchdog);
    }

    /// The log box's lines in UTF-8, without the empty line after the last line break.
    static std::vector<std::string> LogLines() {
        const std::string text = platform::window::driver::TextOf(controls::kLog);
        std::vector<std::string> result;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size());
            result.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return result;
    }

    /// Requests the simulator received, as "METHOD target cookie".
    std::vector<std::string> Requests() const {
        std::vector<std::string> result;
        for (const sim::RecordedRequest& r : sim.Requests())
            result.push_back(r.method + " " + r.target + " " + r.cookie);
        return result;
    }
};

/// Runs `step` every 10 ms from whatever event loop runs, until it returns true or the
/// poller is destroyed.
class Poller {
  public:
    explicit Poller(std::function<bool()> step) : step_(std::move(step)) { Next(); }
    ~Poller() { platform::window::driver::Cancel(id_); }
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

  private:
    void Next() {
        id_ = platform::window::driver::After(10, [this] {
            if (!step_())
                Next();
        });
    }
    std::function<bool()> step_;
    int id_ = 0;
};

/// Opens the daily-run dialog with 复选框1 and runs `inside` in it; `inside` must close it. A
/// dialog left open is cancelled after `guardMs`, so a failing test does not hang.
inline void WithDailyDialog(const std::function<void()>& inside, int guardMs) {
    namespace driver = platform::window::driver;
    bool ran = false;
    const Poller opened([&] {
        if (!driver::DialogShown())
            return false;
        ran = true;
        inside();
        return true;
    });
    const int guard = driver::After(guardMs, [] { driver::PressEscape(dailyControls::kRuns); });
    driver::Click(controls::kDaily);
    EXPECT_TRUE(driver::Cancel(guard)) << "the dialog was left open";
    EXPECT_TRUE(ran);
    EXPECT_FALSE(driver::DialogShown());
}

/// Milliseconds since `start`.
inline long long MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

/// Every Cookie line of a request, as sent (the name in any case).
inline std::vector<std::string> CookieLines(const sim::RecordedRequest& r) {
    std::vector<std::string> lines;
    for (const std::string& line : r.headerLines) {
        std::string name = line.substr(0, 7);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (name == "cookie:")
            lines.push_back(line);
    }
    return lines;
}

// A document that notes what it finds when it is destroyed.
class WatchedDocument : public JsonDocument {
  public:
    explicit WatchedDocument(std::function<void()> onDestroy) : onDestroy_(std::move(onDestroy)) {}
    ~WatchedDocument() override { onDestroy_(); }

  private:
    std::function<void()> onDestroy_;
};

inline constexpr const char* kTaskList = "POST /api/user/active/taskList ";
inline constexpr const char* kPageView = "GET /api/user/active/pv?productCode=v6&pageType=2 ";

}  // namespace qelvo::app::testing
