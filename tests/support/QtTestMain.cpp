// The GoogleTest main of the window and app tests: Qt's application object with the window
// system up, offscreen unless the caller chose a platform, as the program has it.
#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/window/Application.h"

namespace {

// The window reads the user's daily runs (stored cookie, scheduler, history): every test
// process gets a home of its own, so that no test reads or changes the real user's.
std::string UsePrivateHome() {
    char dir[] = "/tmp/qelvo-test-home-XXXXXX";
    if (!::mkdtemp(dir)) {
        std::perror("qelvo tests: mkdtemp");
        std::exit(1);
    }
    const std::string home = dir;
    std::filesystem::create_directories(home + "/run");
    std::filesystem::permissions(home + "/run", std::filesystem::perms::owner_all);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    return home;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string home = UsePrivateHome();
    int status = 0;
    {
        qelvo::platform::window::Application app(argc, argv);
        testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return status;
}
