// What the Win32 back-end must do that Qt does for itself, and what Wine can show of it: keys
// held during a request keep the modifiers they were typed with, a WM_QUIT does not make the
// waits spin, held input is not replayed into a message box's loop, and the system menu offers
// the layout's item.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/window/Desktop.h"
#include "platform/window/Wait.h"
#include "platform/window/Window.h"
#include "tests/platform/window/Driver.h"
#include "tests/platform/window/SampleLayout.h"
#include "tests/platform/window/TestText.h"

namespace qelvo::platform::window {
namespace {

namespace d = driver;

void SetShift(bool down) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = keys[VK_LSHIFT] = down ? 0x80 : 0;
    SetKeyboardState(keys);
}

class Win32WindowTest : public ::testing::Test {
  protected:
    Window window{SampleLayout()};
    void SetUp() override {
        window.Create();
        window.Show();
    }
    void TearDown() override { SetShift(false); }
};

// Shift+A typed during a request comes out as "A" after it, though Shift is up by then.
TEST_F(Win32WindowTest, KeysHeldDuringARequestKeepTheirModifiers) {
    d::Type(u8"输入", "");  // the focus into the box
    HWND box = GetFocus();
    ASSERT_NE(box, nullptr);
    const UINT scan = MapVirtualKeyW('A', MAPVK_VK_TO_VSC);
    d::After(20, [&] {
        SetShift(true);
        PostMessageW(box, WM_KEYDOWN, 'A', 1 | (scan << 16));
        d::After(40, [] { SetShift(false); });
    });
    window.RunHoldingInput([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); },
                           [] {});
    for (int i = 0; i < 10; ++i)
        ProcessPendingEvents();
    EXPECT_EQ(d::TextOf(u8"输入"), "A");
}

// A WM_QUIT that reaches a pause is kept, not posted again at once (which woke the wait for
// ever): the pause sleeps, and the outermost message loop hands the quit on when it ends.
TEST_F(Win32WindowTest, QuitDuringAPauseDoesNotSpinAndIsHandedOn) {
    WaitableTimer timer;
    ASSERT_TRUE(timer.Set(-3'000'000));  // 300 ms
    PostQuitMessage(7);
    const std::uint64_t before = testing::EventPasses();
    while (WaitForTimerOrInput(timer) != kTimerSignalled)
        ProcessPendingEvents();
    EXPECT_LT(testing::EventPasses() - before, 20u);

    window.RunMessageLoop();  // ends at once: the quit is still due
    EXPECT_TRUE(window.Exists());
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

// Input held during a request is replayed after it, but not inside a message box that comes
// up meanwhile (the box's own loop would run the clicks behind it): only once it is dismissed.
TEST(Win32HeldInput, IsNotReplayedIntoAMessageBox) {
    Window window(SampleLayout());
    int clicks = 0;
    window.SetClickHandler("ok", [&] { ++clicks; });
    window.Create();
    window.Show();
    d::After(20, [] {  // two clicks while a request holds them
        d::Click(u8"ok");
        d::Click(u8"ok");
    });
    window.RunHoldingInput([] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); },
                           [] {});
    ASSERT_EQ(clicks, 0) << "held during the request";
    int clicksWhileBoxUp = -1;
    d::After(200, [&] {
        clicksWhileBoxUp = clicks;
        d::DismissMessageBox();
    });
    ShowMessageBox("in the way");  // the replay is due now
    EXPECT_EQ(clicksWhileBoxUp, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (clicks < 2 && std::chrono::steady_clock::now() < deadline) {
        ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(clicks, 2) << "replayed after the box";
}

TEST_F(Win32WindowTest, SystemMenuOffersTheLayoutsItem) {
    WindowLayout layout = SampleLayout();
    layout.systemMenuControl = "ok";
    Window withItem(layout);
    int clicks = 0;
    withItem.SetClickHandler("ok", [&] { ++clicks; });
    window.Destroy();
    withItem.Create();
    withItem.Show();
    const std::vector<std::string> items = d::SystemMenu();
    const std::string item = std::string(reinterpret_cast<const char*>(u8"检测…"));
    ASSERT_NE(std::find(items.begin(), items.end(), item), items.end());
    d::ChooseFromSystemMenu(item);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace qelvo::platform::window
