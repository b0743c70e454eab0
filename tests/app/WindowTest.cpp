// 窗口: its layout, its bindings and the program's lifetime around it, through the test
// driver (the same on every back-end).
#include <optional>

#include "app/run/CheckRun.h"
#include "app/run/ServiceRequests.h"
#include "tests/app/AppFixture.h"

namespace qelvo::app::testing {
namespace {

using WindowTest = AppTest;
namespace driver = platform::window::driver;

TEST_F(WindowTest, ShowsTheWindowAsDesigned) {
    driver::Frame frame;
    ASSERT_TRUE(driver::Shown(&frame));
    EXPECT_EQ(frame.title, U8(u8"Qelvo自动任务【Ostrel专版】  BY:Vesk"));
    EXPECT_EQ(frame.clientWidth, 359);
    EXPECT_EQ(frame.clientHeight, 351);
    EXPECT_FALSE(frame.resizable);
    EXPECT_FALSE(frame.maximizeBox);
    EXPECT_TRUE(frame.minimizeBox);
    EXPECT_LE(frame.offCentre, 2);

    using driver::Kind;
    struct Row {
        const char8_t* name;
        Kind kind;
        driver::Place place;
        const char8_t* text;
    } rows[] = {
        {u8"标签1", Kind::kLabel, {8, 8, 80, 24}, u8"账号cookie："},
        {u8"编辑框1", Kind::kEditBox, {88, 8, 264, 48}, u8""},
        {u8"按钮1", Kind::kButton, {32, 64, 80, 24}, u8"检测"},
        {u8"按钮2", Kind::kButton, {136, 64, 80, 24}, u8"退出"},
        {u8"按钮3", Kind::kButton, {232, 64, 96, 24}, u8"注册Pellar计划"},
        {u8"编辑框_log", Kind::kEditBox, {3, 98, 352, 222}, u8""},
        {u8"超级链接框1", Kind::kHyperlink, {75, 323, 208, 24}, u8"Ostrel  bbs.ostrel.com"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(U8(row.name));
        EXPECT_EQ(driver::KindOf(row.name), row.kind);
        EXPECT_EQ(driver::PlaceOf(row.name), row.place);
        EXPECT_EQ(driver::TextOf(row.name), U8(row.text));
    }
    EXPECT_TRUE(driver::HasVerticalScrollBar(controls::kLog));
    EXPECT_FALSE(driver::HasVerticalScrollBar(controls::kCookieBox));
    EXPECT_EQ(TextFalse.str(), "false") << "set by the created handler";
    EXPECT_NE(ActivityJson, nullptr);
}

// TextFalse comes from the window-created handler: describing the window leaves it alone, and
// creating the window sets it.
TEST_F(WindowTest, TextFalseIsSetWhenTheWindowIsCreated) {
    program.reset();
    TextFalse = qelvo::Text();
    {
        MainWindow window;
        EXPECT_FALSE(window.Exists());
        EXPECT_TRUE(TextFalse.empty()) << "set before the window was created";
        window.CreateAndShow();
        EXPECT_TRUE(window.Exists());
        EXPECT_EQ(TextFalse.str(), "false");
    }
    TextFalse = qelvo::Text();
}

TEST_F(WindowTest, CookieBoxTakesSeveralLinesReadWithCrLf) {
    driver::Type(controls::kCookieBox, "a=1;\nb=2");
    EXPECT_EQ(program->Window().ReadCookieBox().str(), "a=1;\r\nb=2");
}

TEST_F(WindowTest, InvitationButtonAndForumLinkOpenTheirPages) {
    driver::Click(controls::kInvite);
    driver::PressRight(controls::kForumLink);
    driver::Click(controls::kForumLink);
    EXPECT_EQ(opened, (std::vector<std::string>{"https://invite.qelvo.com/OSTREL?target=V6",
                                                "https://bbs.ostrel.com/"}));
    EXPECT_TRUE(program->Window().Exists());
}

// 退出, Esc and the close box each end the message loop; the exit clean-up then releases the
// program-wide values, whether or not a run ever happened.
TEST_F(WindowTest, EveryWayOutEndsTheProgramAndCleansUp) {
    const std::function<void()> ways[] = {
        [] { driver::Click(controls::kQuit); },
        [] { driver::PressEscape(controls::kCookieBox); },
        [] { driver::PressEscape(controls::kInvite); },
        [] { driver::CloseBox(); },
    };
    int way = 0;
    for (const auto& leave : ways) {
        SCOPED_TRACE(way++);
        if (!program)
            program = std::make_unique<Program>();
        AccountCookie = qelvo::Text("left over");
        driver::After(0, leave);
        EXPECT_TRUE(RunMessageLoopUntilClosed(std::chrono::seconds(5)));
        EXPECT_FALSE(program->Window().Exists());
        EXPECT_EQ(driver::KindOf(controls::kCheck), driver::Kind::kNone)
            << "the window's controls are freed";
        program.reset();
        EXPECT_TRUE(AccountCookie.empty());
        EXPECT_EQ(ActivityJson, nullptr);
        EXPECT_TRUE(TextFalse.empty());
    }
}

// The exit clean-up comes after the window is gone, in its order: AccountCookie released,
// then ActivityJson destroyed, then TextFalse released.
TEST_F(WindowTest, ExitCleanUpReleasesInOrder) {
    struct Seen {
        bool windowFreed;
        bool cookieReleased;
        bool textFalseReleased;
    };
    std::optional<Seen> seen;
    Run("session=a");
    ActivityJson = std::make_unique<WatchedDocument>([&] {
        seen = Seen{MainWindow::Current() == nullptr &&
                        driver::KindOf(controls::kCheck) == driver::Kind::kNone,
                    AccountCookie.empty(), TextFalse.empty()};
    });
    ASSERT_FALSE(AccountCookie.empty());
    ASSERT_FALSE(TextFalse.empty());
    driver::After(0, [] { driver::PressEscape(controls::kCookieBox); });
    program->RunMessageLoop();
    program.reset();
    ASSERT_TRUE(seen) << "ActivityJson was destroyed";
    EXPECT_TRUE(seen->windowFreed) << "the window goes before the clean-up";
    EXPECT_TRUE(seen->cookieReleased) << "AccountCookie goes before ActivityJson";
    EXPECT_FALSE(seen->textFalseReleased) << "TextFalse goes after ActivityJson";
    EXPECT_TRUE(TextFalse.empty());
}

TEST_F(WindowTest, EmptyCookieBoxGivesOnlyTheMessageBox) {
    AccountCookie = qelvo::Text("previous");
    ClickCheck();
    ASSERT_EQ(messageBoxes.size(), 1u);
    EXPECT_EQ(messageBoxes[0].first, GbkText(u8"请填写Cookie！").str());
    EXPECT_EQ(messageBoxes[0].second, GbkText(u8"信息：").str());
    EXPECT_TRUE(LogLines().empty());
    EXPECT_TRUE(sim.Requests().empty());
    EXPECT_EQ(AccountCookie.str(), "previous");
}

// Only a zero-length box counts as empty: a blank goes to the service as the cookie. The
// request carries a Cookie line with an empty value (blanks after the colon are not part of a
// header value), not no Cookie line at all.
TEST_F(WindowTest, BlankCookieIsSent) {
    Run(" ");
    EXPECT_TRUE(messageBoxes.empty());
    EXPECT_EQ(AccountCookie.str(), " ");
    EXPECT_EQ(Requests(), std::vector<std::string>{kTaskList});
    const auto requests = sim.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(CookieLines(requests[0]), std::vector<std::string>{"Cookie:"});
    EXPECT_EQ(LogLines(),
              std::vector<std::string>{U8(u8">>> 获取任务进度失败！错误原因：未登录或登录已过期")});
}

}  // namespace
}  // namespace qelvo::app::testing
