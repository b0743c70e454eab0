/*
 * Runs ShowNotification against a private bus inside the fixture's folder: with the recording
 * service on it, the notice arrives once as three tab-joined fields, the first being Qelvo.
 * Without the service, for each unusable bus, and for a title not in UTF-8, the call returns false
 * within six seconds and nothing is recorded.
 */
#include "platform/notify/Notify.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include "tests/platform/notify/NotifyFixture.h"
#include "tests/support/PrivateBus.h"

namespace qelvo::platform::notify {
namespace {

using namespace std::chrono_literals;

TEST_F(NotifyTest, ANoticeReachesTheServiceOnTheSessionBus) {
    testing::PrivateBus bus(dir + "/notices");
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon or the recorder did not start";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    EXPECT_TRUE(ShowNotification("Title 中", "What to do: qelvo --daily"));
    EXPECT_EQ(bus.Notices(),
              std::vector<std::string>{"Qelvo\tTitle 中\tWhat to do: qelvo --daily"});
}

// No service is no error, and never a wait past the bound.
TEST_F(NotifyTest, WithoutAServiceNothingIsShownQuickly) {
    testing::PrivateBus bus(dir + "/notices", /*service=*/false);
    ASSERT_FALSE(bus.Address().empty());
    // A socket that takes the connection and never says a word.
    const std::string mute = dir + "/mute";
    // It is bound and listening but never accepted from, so a client's handshake gets no answer.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copying one byte short of sun_path keeps the zeroed last byte as the terminator.
    mute.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    struct Case {
        const char* name;
        std::string address;  // "": unset
        std::string title;
    } cases[] = {
        {"a bus without the service", bus.Address(), "t"},
        {"no bus at all", "", "t"},
        {"an address nobody listens on", "unix:path=" + dir + "/none", "t"},
        {"a malformed address", "nonsense", "t"},
        {"a bus that never answers", "unix:path=" + mute, "t"},
        {"a title that is no UTF-8", bus.Address(), "\xFF\xFE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets or clears the address anew, so no value carries over from the case
        // before.
        c.address.empty() ? ::unsetenv("DBUS_SESSION_BUS_ADDRESS")
                          : ::setenv("DBUS_SESSION_BUS_ADDRESS", c.address.c_str(), 1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ShowNotification(c.title, "b"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
    }
    EXPECT_TRUE(bus.Notices().empty());
    ::close(listener);
}

}  // namespace
}  // namespace qelvo::platform::notify
