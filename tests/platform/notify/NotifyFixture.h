#pragma once
// A folder of the test's own as the runtime folder, and no session bus of the machine's.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace qelvo::platform::notify {

class NotifyTest : public ::testing::Test {
  protected:
    char folder[32] = "/tmp/qelvo-notify-XXXXXX";
    std::string dir;
    void SetUp() override {
        ASSERT_NE(::mkdtemp(folder), nullptr);
        dir = folder;
        // No bus of the machine's, and no runtime folder with one in it.
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        std::system(("rm -rf " + dir).c_str());
    }
};

}  // namespace qelvo::platform::notify
