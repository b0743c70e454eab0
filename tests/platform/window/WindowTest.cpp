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

}  // namespace
}  // namespace qelvo::platform::window
