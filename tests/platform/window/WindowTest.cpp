#include "platform/window/Window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <thread>

#include "tests/platform/window/SampleLayout.h"
#include "tests/platform/window/TestText.h"

namespace qelvo::platform::window {
namespace {

class WindowTest : public ::testing::Test {
  protected:
    Window window{SampleLayout()};

    static QWidget* Top() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QString::fromUtf8(u8"样例【窗口】"))
                return w;
        return nullptr;
    }
    static QWidget* Find(const char8_t* name) {
        QWidget* top = Top();
        return top ? top->findChild<QWidget*>(QString::fromUtf8(name)) : nullptr;
    }
    void CreateAndShow() {
        window.Create();
        window.Show();
        ASSERT_NE(Top(), nullptr);
    }
};

// The Qt side of the layout (DrivenWindowTest.cpp checks places, texts and the frame on every
// back-end): the widget types and settings.
TEST_F(WindowTest, BuildsControlsAsTheirQtWidgets) {
    CreateAndShow();
    EXPECT_TRUE(Top()->windowFlags() & Qt::WindowCloseButtonHint);

    struct Row {
        const char8_t* name;
        const char* type;
    } rows[] = {{u8"标签1", "QLabel"},
                {u8"输入", "QPlainTextEdit"},
                {u8"log", "QPlainTextEdit"},
                {u8"ok", "QPushButton"},
                {u8"link", "QLabel"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf8(row.name).toStdString());
        QWidget* control = Find(row.name);
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), row.type);
    }
    EXPECT_FALSE(static_cast<QPushButton*>(Find(u8"ok"))->autoDefault());

    auto* input = static_cast<QPlainTextEdit*>(Find(u8"输入"));
    EXPECT_EQ(input->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(input->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(input->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(input->frameShadow(), QFrame::Sunken);
    auto* log = static_cast<QPlainTextEdit*>(Find(u8"log"));
    EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(log->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(log->frameShape(), QFrame::Box);
    EXPECT_EQ(log->palette().color(QPalette::Text), QColor(128, 128, 128));
    EXPECT_EQ(log->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_FALSE(log->isReadOnly());
}

TEST_F(WindowTest, EnterInAMultiLineBoxInsertsALineBreakReadAsCrLf) {
    CreateAndShow();
    QWidget* input = Find(u8"输入");
    input->setFocus();
    QTest::keyClicks(input, "ab");
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClicks(input, "c ");
    EXPECT_EQ(window.ReadText(Gbk(u8"输入")), "ab\r\nc ");
    EXPECT_EQ(input->window()->focusWidget(), input) << "Enter must not move the focus";
}

TEST_F(WindowTest, AppendKeepsTypedTextAndShowsTheEnd) {
    CreateAndShow();
    auto* log = static_cast<QPlainTextEdit*>(Find(u8"log"));
    log->setFocus();
    QTest::keyClicks(log, "typed");
    log->moveCursor(QTextCursor::Start);  // the user's caret somewhere else
    window.AppendText("log", Gbk(u8"中文\r\n"));
    window.AppendText("log", "two\rlines\n");
    EXPECT_EQ(window.ReadText("log"), Gbk(u8"typed中文\r\ntwo\r\nlines\r\n"));
    for (int i = 0; i < 40; ++i)
        window.AppendText("log", ">>> line\r\n");
    QScrollBar* bar = log->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(log->textCursor().position(), log->document()->characterCount() - 1);

    window.AppendText(Gbk(u8"标签1"), "ignored");  // not an edit box
    EXPECT_EQ(window.ReadText(Gbk(u8"标签1")), Gbk(u8"账号："));
}

TEST_F(WindowTest, NoHandlerRunsAfterDestroy) {
    int clicks = 0;
    window.SetClickHandler("ok", [&] { ++clicks; });
    CreateAndShow();
    QPointer<QWidget> button = Find(u8"ok");
    window.Destroy();
    EXPECT_FALSE(Top()) << "hidden at once";
    ASSERT_FALSE(button.isNull()) << "kept until no handler can be on the stack";
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// While work runs on its worker, the window thread sleeps in the event loop (timers fire, it
// does not spin); a click and typing wait until the work is over and then act, in order.
TEST(RunHoldingInput, KeepsTheWindowLiveAndHoldsOtherInput) {
    Window w(SampleLayout());
    int clicks = 0;
    std::string textAtClick;
    w.SetClickHandler("ok", [&] {
        ++clicks;
        textAtClick = w.ReadText(Gbk(u8"输入"));
    });
    w.Create();
    w.Show();
    QWidget* input = nullptr;
    QWidget* button = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->findChild<QWidget*>("ok")) {
            input = top->findChild<QWidget*>(QString::fromUtf8(u8"输入"));
            button = top->findChild<QWidget*>("ok");
        }
    }
    ASSERT_TRUE(input && button);

    std::atomic<bool> release = false;
    std::thread::id worker;
    int timerRuns = 0;
    std::string textDuringWork = "unread";
    int clicksDuringWork = -1;
    QTimer::singleShot(100, [&] {
        ++timerRuns;
        input->setFocus();
        QTest::keyClicks(input, "ab");
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClicks(input, "c");
    });
    QTimer::singleShot(1000, [&] {
        ++timerRuns;
        textDuringWork = w.ReadText(Gbk(u8"输入"));
        clicksDuringWork = clicks;
        release = true;
    });
    const double cpuBefore = ThreadCpuSeconds();
    bool destroyed = false;
    w.RunHoldingInput(
        [&] {
            worker = std::this_thread::get_id();
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        [&] { destroyed = true; });
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(timerRuns, 2);
    EXPECT_EQ(textDuringWork, "");
    EXPECT_EQ(clicksDuringWork, 0);
    EXPECT_FALSE(destroyed);
    EXPECT_LT(cpu, 0.2) << "the window thread sleeps while the work runs";

    QCoreApplication::processEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(textAtClick, "ab");
    EXPECT_EQ(w.ReadText(Gbk(u8"输入")), "abc");
    EXPECT_TRUE(w.Exists());
}

}  // namespace
}  // namespace qelvo::platform::window
