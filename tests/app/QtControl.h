#pragma once
// The Qt widgets of the program's window, for the app tests that check how Qt itself is set up
// (Linux only); everything else goes through AppFixture.h's driver.

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace qelvo::app::testing {

inline QWidget* Control(const char8_t* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* control = top->findChild<QWidget*>(QString::fromUtf8(name)))
            return control;
    return nullptr;
}

}  // namespace qelvo::app::testing
