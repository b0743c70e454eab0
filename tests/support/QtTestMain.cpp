// The GoogleTest main of the tests that need Qt's application object, as the program has one.
// Built twice (tests/support/CMakeLists.txt): with QELVO_TEST_WINDOW_SYSTEM the window system is
// up, offscreen unless the caller chose a platform, for the window and app tests; without it a
// core application, for the JSON document's engine.
#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#ifdef QELVO_TEST_WINDOW_SYSTEM
#include "platform/window/Application.h"
using TestApplication = qelvo::platform::window::Application;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
#ifdef QELVO_TEST_WINDOW_SYSTEM
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    TestApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
