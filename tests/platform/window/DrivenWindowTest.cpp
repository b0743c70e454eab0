// The window layer through the test driver (Driver.h): the same checks on every back-end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/window/Wait.h"
#include "platform/window/Window.h"
#include "tests/platform/window/Driver.h"
#include "tests/platform/window/SampleLayout.h"
#include "tests/platform/window/TestText.h"

namespace qelvo::platform::window {
namespace {

namespace d = driver;
using std::chrono::steady_clock;

std::string U8(std::u8string_view s) {
    return std::string(s.begin(), s.end());
}

// Counts the ends of the threads that called MarkThread: a worker left running after its
// window is gone shows as a missing end.
std::atomic<int> g_threadEnds = 0;
struct ThreadEndCounter {
    ~ThreadEndCounter() { ++g_threadEnds; }
};
void MarkThread() {
    thread_local ThreadEndCounter counter;
    (void)counter;
}

class DrivenWindowTest : public ::testing::Test {
  protected:
    Window window{SampleLayout()};
    void CreateAndShow() {
        window.Create();
        window.Show();
        ASSERT_TRUE(d::Shown());
    }
};

TEST_F(DrivenWindowTest, ControlsHaveTheirKindsPlacesAndTexts) {
    int created = 0;
    window.SetCreatedHandler([&] { ++created; });
    CreateAndShow();
    window.Create();
    EXPECT_EQ(created, 1);

    d::Frame frame;
    ASSERT_TRUE(d::Shown(&frame));
    EXPECT_EQ(frame.title, U8(u8"样例【窗口】"));
    EXPECT_EQ(frame.clientWidth, 300);
    EXPECT_EQ(frame.clientHeight, 200);
    EXPECT_FALSE(frame.resizable);
    EXPECT_TRUE(frame.minimizeBox);
    EXPECT_FALSE(frame.maximizeBox);
    EXPECT_LE(frame.offCentre, 2);

    struct Row {
        const char8_t* name;
        d::Kind kind;
        d::Place place;
        const char8_t* text;
    } rows[] = {{u8"标签1", d::Kind::kLabel, {8, 8, 80, 24}, u8"账号："},
                {u8"输入", d::Kind::kEditBox, {90, 8, 200, 48}, u8""},
                {u8"log", d::Kind::kEditBox, {4, 60, 290, 80}, u8""},
                {u8"ok", d::Kind::kButton, {10, 150, 80, 24}, u8"检测"},
                {u8"link", d::Kind::kHyperlink, {100, 150, 150, 24}, u8"Forum  host"},
                {u8"quit", d::Kind::kButton, {200, 170, 80, 24}, u8"退出"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(U8(row.name));
        EXPECT_EQ(d::KindOf(row.name), row.kind);
        EXPECT_EQ(d::PlaceOf(row.name), row.place);
        EXPECT_EQ(d::TextOf(row.name), U8(row.text));
    }
    EXPECT_TRUE(d::HasVerticalScrollBar(u8"log"));
    EXPECT_FALSE(d::HasVerticalScrollBar(u8"输入"));
    EXPECT_EQ(d::KindOf(u8"no such control"), d::Kind::kNone);
}

TEST_F(DrivenWindowTest, TypedTextReadsBackWithCrLfAndAppendShowsTheEnd) {
    CreateAndShow();
    d::Type(u8"输入", U8(u8"ab\n中 "));
    EXPECT_EQ(window.ReadText(Gbk(u8"输入")), Gbk(u8"ab\r\n中 "));
    EXPECT_EQ(window.ReadText(Gbk(u8"标签1")), Gbk(u8"账号："));
    EXPECT_EQ(window.ReadText("no such control"), "");

    d::Type(u8"log", "typed");
    window.AppendText("log", Gbk(u8"中文\r\n"));
    window.AppendText("log", "two\rlines\n");
    EXPECT_EQ(window.ReadText("log"), Gbk(u8"typed中文\r\ntwo\r\nlines\r\n"));
    for (int i = 0; i < 40; ++i)
        window.AppendText("log", ">>> line\r\n");
    EXPECT_TRUE(d::ScrolledToEnd(u8"log"));
    window.AppendText(Gbk(u8"标签1"), "ignored");  // not an edit box
    EXPECT_EQ(window.ReadText(Gbk(u8"标签1")), Gbk(u8"账号："));
}

TEST_F(DrivenWindowTest, ClickAndLeftPressReachTheirHandlers) {
    int clicks = 0, presses = 0;
    window.SetClickHandler("ok", [&] { ++clicks; });
    window.SetMousePressHandler("link", [&] { ++presses; });
    CreateAndShow();
    d::Click(u8"ok");
    d::PressRight(u8"link");
    EXPECT_EQ(presses, 0) << "the left button only";
    d::Click(u8"link");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(presses, 1);
}

// Esc from any control, the close box, the exit button and Destroy from inside a click
// handler all end the window the same way: gone, handlers dead, texts unreachable, loop over.
TEST(DrivenWindow, EveryWayOfClosingEndsTheWindowAndItsLoop) {
    const std::pair<const char*, std::function<void(Window&)>> ways[] = {
        {"Esc in an edit box", [](Window&) { d::PressEscape(u8"输入"); }},
        {"Esc on a button", [](Window&) { d::PressEscape(u8"ok"); }},
        {"close box", [](Window&) { d::CloseBox(); }},
        {"exit button", [](Window&) { d::Click(u8"quit"); }},
        {"Destroy in a click", [](Window&) { d::Click(u8"ok"); }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        Window w(SampleLayout());
        int clicks = 0;
        const bool destroyInClick = std::string_view(name) == "Destroy in a click";
        w.SetClickHandler("ok", [&] {
            ++clicks;
            if (destroyInClick)
                w.Destroy();
        });
        w.Create();
        w.Show();
        ASSERT_TRUE(d::Shown());
        d::After(0, [&w, &leave] { leave(w); });
        // A broken close must fail the test, not hang it.
        const int watchdog = d::After(5000, [&] { w.Destroy(); });
        w.RunMessageLoop();
        EXPECT_TRUE(d::Cancel(watchdog)) << "the loop ended only through the watchdog";
        EXPECT_FALSE(w.Exists());
        EXPECT_TRUE(w.Closed());
        EXPECT_FALSE(d::Shown());
        EXPECT_EQ(d::KindOf(u8"ok"), d::Kind::kNone) << "controls freed once the loop is over";
        EXPECT_EQ(w.ReadText(Gbk(u8"标签1")), "");
        w.AppendText("log", "x");  // no effect, no crash
        w.Destroy();
        w.RunMessageLoop();  // returns at once
        EXPECT_EQ(clicks, destroyInClick ? 1 : 0);
    }
}

TEST(DrivenWindow, NotCreatedIsNeitherOpenNorClosedAndEscNeedsTheSetting) {
    Window never(SampleLayout());
    EXPECT_FALSE(never.Exists());
    EXPECT_FALSE(never.Closed());
    never.RunMessageLoop();  // returns at once

    WindowLayout layout = SampleLayout();
    layout.closeOnEscape = false;
    Window w(layout);
    w.Create();
    w.Show();
    d::PressEscape(u8"输入");
    ProcessPendingEvents();
    EXPECT_TRUE(w.Exists());
}

// While work runs on its worker, the window thread sleeps in the event loop (timers fire, it
// does not spin); a click and typing wait until the work is over and then act, in order, the
// keys in the control that had the focus when they were typed.
TEST(DrivenWindow, RunHoldingInputHoldsInputUntilTheWorkIsDone) {
    Window w(SampleLayout());
    int clicks = 0;
    std::string textAtClick;
    w.SetClickHandler("ok", [&] {
        ++clicks;
        textAtClick = w.ReadText(Gbk(u8"输入"));
    });
    w.Create();
    w.Show();
    std::atomic<bool> release = false;
    std::thread::id worker;
    int timerRuns = 0;
    std::string textDuringWork = "unread";
    int clicksDuringWork = -1;
    d::After(100, [&] {
        ++timerRuns;
        d::Type(u8"输入", "ab");
        d::Click(u8"ok");
        d::Type(u8"输入", "c");
    });
    d::After(600, [&] {
        ++timerRuns;
        textDuringWork = w.ReadText(Gbk(u8"输入"));
        clicksDuringWork = clicks;
        release = true;
    });
    const double cpuBefore = d::ThreadCpuSeconds();
    bool destroyed = false;
    w.RunHoldingInput(
        [&] {
            worker = std::this_thread::get_id();
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&] { destroyed = true; });
    EXPECT_LT(d::ThreadCpuSeconds() - cpuBefore, 0.2) << "the window thread sleeps meanwhile";
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(timerRuns, 2);
    EXPECT_EQ(textDuringWork, "");
    EXPECT_EQ(clicksDuringWork, 0);
    EXPECT_FALSE(destroyed);

    const auto deadline = steady_clock::now() + std::chrono::seconds(5);
    while (clicks == 0 && steady_clock::now() < deadline)
        ProcessPendingEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(textAtClick, "ab");
    EXPECT_EQ(w.ReadText(Gbk(u8"输入")), "abc");
    EXPECT_TRUE(w.Exists());
}

// Each way out acts at once while input is held: the window is gone, onDestroyed ends the
// work, the held click never runs.
TEST(DrivenWindow, RunHoldingInputLetsTheWaysOutActAtOnce) {
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Esc", [] { d::PressEscape(u8"输入"); }},
        {"close box", [] { d::CloseBox(); }},
        {"exit button", [] { d::Click(u8"quit"); }},
    };
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        Window w(SampleLayout());
        int clicks = 0;
        w.SetClickHandler("ok", [&] { ++clicks; });
        w.Create();
        w.Show();
        d::After(50, [&leave] {
            d::Click(u8"ok");
            leave();
        });
        std::atomic<bool> stop = false;
        int destroyed = 0;
        const int endsBefore = g_threadEnds;
        const auto deadline = steady_clock::now() + std::chrono::seconds(10);
        w.RunHoldingInput(
            [&] {
                MarkThread();
                while (!stop && steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            },
            [&] {
                ++destroyed;
                stop = true;
            });
        EXPECT_LT(steady_clock::now(), deadline);
        EXPECT_EQ(destroyed, 1);
        EXPECT_FALSE(w.Exists());
        EXPECT_EQ(g_threadEnds, endsBefore + 1) << "the worker ended once its work did";
        ProcessPendingEvents();
        EXPECT_EQ(clicks, 0);
    }
}

// Requests one after another share a worker; it ends when the window is destroyed, by either
// way, not when the program does.
TEST(DrivenWindow, RunHoldingInputKeepsOneWorkerWhileTheWindowLives) {
    for (const bool byDestroy : {true, false}) {
        SCOPED_TRACE(byDestroy ? "Destroy" : "destructor");
        const int endsBefore = g_threadEnds;
        std::vector<std::thread::id> workers;
        {
            Window w(SampleLayout());
            w.Create();
            w.Show();
            for (int i = 0; i < 3; ++i)
                w.RunHoldingInput(
                    [&] {
                        MarkThread();
                        workers.push_back(std::this_thread::get_id());
                    },
                    [] {});
            EXPECT_EQ(g_threadEnds, endsBefore);
            if (byDestroy) {
                w.Destroy();
                EXPECT_EQ(g_threadEnds, endsBefore + 1);
            }
        }
        EXPECT_EQ(g_threadEnds, endsBefore + 1);
        ASSERT_EQ(workers.size(), 3U);
        EXPECT_NE(workers[0], std::this_thread::get_id());
        EXPECT_EQ(workers[1], workers[0]);
        EXPECT_EQ(workers[2], workers[0]);
    }
}

// A request started by a handler while another request waits (a timer here) runs at once on a
// worker of its own: it never waits behind the outer work, which may be waiting for it.
TEST(DrivenWindow, RunHoldingInputNestedRunsBesideTheOuterWork) {
    Window w(SampleLayout());
    w.Create();
    w.Show();
    std::atomic<bool> innerDone = false;
    bool innerReturned = false;
    std::thread::id outerWorker, innerWorker;
    d::After(50, [&] {
        w.RunHoldingInput(
            [&] {
                innerWorker = std::this_thread::get_id();
                innerDone = true;
            },
            [] {});
        innerReturned = true;
    });
    const auto deadline = steady_clock::now() + std::chrono::seconds(5);
    bool outerSawInner = false;
    w.RunHoldingInput(
        [&] {
            outerWorker = std::this_thread::get_id();
            while (!innerDone && steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            outerSawInner = innerDone;
        },
        [] {});
    EXPECT_TRUE(outerSawInner);
    EXPECT_TRUE(innerReturned);
    EXPECT_NE(innerWorker, outerWorker);
    EXPECT_TRUE(w.Exists());
}

}  // namespace
}  // namespace qelvo::platform::window
