#pragma once
// The whole program on the offscreen platform, its service simulated on 127.0.0.1, with
// the message box, the browser and the pauses recorded instead of happening.

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Addresses.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/ProgressLog.h"
#include "json/JsonDocument.h"
#include "platform/window/Desktop.h"
#include "tools/qelvo-sim/SimServer.h"

namespace qelvo::app::testing {

inline std::string U8(std::u8string_view s) {
    return std::string(s.begin(), s.end());
}

inline QWidget* Control(const char8_t* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* control = top->findChild<QWidget*>(QString::fromUtf8(name)))
            return control;
    return nullptr;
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
        static_cast<QPlainTextEdit*>(Control(controls::kCookieBox))
            ->setPlainText(QString::fromStdString(utf8));
    }
    static void ClickCheck() { QTest::mouseClick(Control(controls::kCheck), Qt::LeftButton); }
    // One run: the click returns when the run (and any run nested in it) has ended.
    static void Run(const std::string& cookie) {
        TypeCookie(cookie);
        ClickCheck();
    }

    /// Runs the program's message loop until the window is closed; a close that never comes
    /// destroys the window after `limit` instead of hanging. False when that happened.
    bool RunMessageLoopUntilClosed(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this] { program->Window().Destroy(); });
        watchdog.start(limit);
        program->RunMessageLoop();
        return watchdog.isActive();
    }

    /// The log box's lines in UTF-8, without the empty line after the last line break.
    static std::vector<std::string> LogLines() {
        QString text = static_cast<QPlainTextEdit*>(Control(controls::kLog))->toPlainText();
        QStringList lines = text.split(u'\n');
        if (!lines.isEmpty() && lines.back().isEmpty())
            lines.pop_back();
        std::vector<std::string> result;
        for (const QString& line : lines)
            result.push_back(line.toStdString());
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

/// Every Cookie line of a request, as sent (the name in any case).
inline std::vector<std::string> CookieLines(const sim::RecordedRequest& r) {
    std::vector<std::string> lines;
    for (const std::string& line : r.headerLines)
        if (QByteArray::fromStdString(line).toLower().startsWith("cookie:"))
            lines.push_back(line);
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
