#pragma once
// The fixture of a scheduled `--check` run in the test's process (ScheduledRunTest, the push
// channels' scheduled tests).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/daily/History.h"
#include "app/daily/RetryPolicy.h"
#include "app/run/Addresses.h"
#include "app/run/ProgressLog.h"
#include "platform/files/CookieStore.h"
#include "platform/files/PrivateFiles.h"
#include "tests/app/ProgramProcess.h"
#include "tools/qelvo-sim/SimServer.h"

namespace qelvo::app {

// A private home with a stored cookie, the service pointed at a simulator, short waits.
class ScheduledRunFixture : public ::testing::Test {
  protected:
    testing::TempDir dir;
    sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(120)}};
    std::string saved[5];
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                                             "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"};

    void SetUp() override {
        for (int i = 0; i < 5; ++i)
            saved[i] = std::getenv(kNames[i]) ? std::getenv(kNames[i]) : "";
        ::setenv("HOME", dir.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
        ::setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);  // no bus in there
        ASSERT_TRUE(platform::files::StoreCookie("session=a\n").ok);
        ASSERT_TRUE(sim.Start());
        SetServiceBase(Text(sim.BaseUrl()));
        app::testing::SetPacedWaitHook([](std::int64_t) { return 0; });
        app::testing::SetRetryWaits(
            std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(20)));
    }
    void TearDown() override {
        app::testing::SetRetryWaits(std::nullopt);
        app::testing::SetPacedWaitHook(nullptr);
        SetServiceBase(Text(kDefaultServiceBase));
        for (int i = 0; i < 5; ++i)
            saved[i].empty() ? ::unsetenv(kNames[i]) : ::setenv(kNames[i], saved[i].c_str(), 1);
    }
    static std::vector<RunRecord> Runs() {
        return History(platform::files::StateFolder()).Read().runs;
    }
};

}  // namespace qelvo::app
