// The GoogleTest main of the window and app tests on Windows: the window system set up as the
// program has it.
#include <gtest/gtest.h>

#include "platform/window/Application.h"

int main(int argc, char** argv) {
    qelvo::platform::window::Application app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
