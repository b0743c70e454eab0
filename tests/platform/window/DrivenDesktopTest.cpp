// The message box and the test hooks of the desktop services, on every back-end.
#include <gtest/gtest.h>

#include "platform/window/Desktop.h"
#include "platform/window/Wait.h"
#include "platform/window/Window.h"
#include "tests/platform/window/Driver.h"
#include "tests/platform/window/SampleLayout.h"
#include "tests/platform/window/TestText.h"

namespace qelvo::platform::window {
namespace {

// The real box, seen while it is up: the text and the default caption, OK only, no icon, the
// program's window as its owner, and every window of the program blocked until it is dismissed.
TEST(MessageBox, RealBoxHasTheTextCaptionOkOnlyNoIconAndTheWindowAsOwner) {
    WindowLayout behind;
    behind.title = "behind";
    behind.clientWidth = 100;
    behind.clientHeight = 50;
    Window window(behind);
    window.Create();
    window.Show();
    ProcessPendingEvents();  // the window system activates it
    driver::MessageBoxSeen seen;
    driver::After(100, [&] { seen = driver::DismissMessageBox(); });
    ShowMessageBox(Gbk(u8"请填写Cookie！"));
    EXPECT_EQ(seen.caption, std::string(reinterpret_cast<const char*>(u8"信息：")));
    EXPECT_EQ(seen.text, std::string(reinterpret_cast<const char*>(u8"请填写Cookie！")));
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_TRUE(seen.okButton);
    EXPECT_FALSE(seen.icon);
    EXPECT_TRUE(seen.owned);
    EXPECT_TRUE(seen.blocksTheProgram);
}

// After the box the focus is where it was before it, so typing goes on in the same box.
TEST(MessageBox, FocusComesBackWhereItWas) {
    Window window(SampleLayout());
    window.Create();
    window.Show();
    ProcessPendingEvents();  // the window system activates it
    driver::Type(u8"输入", "a");
    ASSERT_TRUE(driver::HasFocus(u8"输入"));
    driver::After(100, [] { driver::DismissMessageBox(); });
    ShowMessageBox("box");
    for (int i = 0; i < 5; ++i)
        ProcessPendingEvents();
    EXPECT_TRUE(driver::HasFocus(u8"输入"));
    driver::Type(u8"输入", "b");
    EXPECT_EQ(driver::TextOf(u8"输入"), "ab");
}

TEST(MessageBox, HookAnswersInsteadOfShowing) {
    std::vector<std::pair<std::string, std::string>> shown;
    testing::SetMessageBoxHook([&](const std::string& text, const std::string& caption) {
        shown.push_back({text, caption});
    });
    ShowMessageBox(Gbk(u8"一"));
    ShowMessageBox("two", Gbk(u8"标题"));
    testing::SetMessageBoxHook(nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], std::make_pair(Gbk(u8"一"), Gbk(u8"信息：")));
    EXPECT_EQ(shown[1], std::make_pair(std::string("two"), Gbk(u8"标题")));
}

TEST(Browser, HookReceivesTheAddress) {
    std::vector<std::string> opened;
    testing::SetBrowserHook([&](const std::string& address) { opened.push_back(address); });
    OpenInBrowser("https://example.invalid/a?b=c");
    testing::SetBrowserHook(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.invalid/a?b=c"});
}

}  // namespace
}  // namespace qelvo::platform::window
