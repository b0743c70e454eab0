// 窗口's Qt widgets: how the edit boxes and buttons are set up (Linux only; WindowTest.cpp
// checks the layout on every back-end).
#include <QPushButton>

#include "tests/app/AppFixture.h"
#include "tests/app/QtControl.h"

namespace qelvo::app::testing {
namespace {

using WindowQtTest = AppTest;

TEST_F(WindowQtTest, EditBoxesWrapAndButtonsAreNotDefault) {
    // Both edit boxes wrap long lines (a cookie has no blanks to break at), never scroll
    // sideways, show white behind their text and stay editable.
    struct EditBoxRow {
        const char8_t* name;
        QFrame::Shape frame;
        QFrame::Shadow shadow;
        Qt::ScrollBarPolicy vertical;
        QColor text;
    } editBoxes[] = {
        {u8"编辑框1", QFrame::StyledPanel, QFrame::Sunken, Qt::ScrollBarAlwaysOff, Qt::black},
        {u8"编辑框_log", QFrame::Box, QFrame::Plain, Qt::ScrollBarAlwaysOn, {128, 128, 128}},
    };
    for (const EditBoxRow& row : editBoxes) {
        auto* box = qobject_cast<QPlainTextEdit*>(Control(row.name));
        ASSERT_NE(box, nullptr) << U8(row.name);
        SCOPED_TRACE(U8(row.name));
        EXPECT_EQ(box->frameShape(), row.frame);
        EXPECT_EQ(box->frameShadow(), row.shadow);
        EXPECT_EQ(box->lineWidth(), 1);
        EXPECT_EQ(box->verticalScrollBarPolicy(), row.vertical);
        EXPECT_EQ(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_EQ(box->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
        EXPECT_EQ(box->palette().color(QPalette::Text), row.text);
        EXPECT_EQ(box->palette().color(QPalette::Base), QColor(Qt::white));
        EXPECT_FALSE(box->isReadOnly());
    }
    EXPECT_FALSE(static_cast<QPushButton*>(Control(controls::kCheck))->autoDefault());
}

}  // namespace
}  // namespace qelvo::app::testing
