// The layer built to load a libdbus that does not exist (see CMakeLists.txt): a notice then
// reaches nobody, even with a service on the bus, and the caller hears "not shown".
#include "platform/notify/DbusLibrary.h"
#include "platform/notify/Notify.h"
#include "tests/platform/notify/NotifyFixture.h"
#include "tests/support/PrivateBus.h"

namespace qelvo::platform::notify {
namespace {

TEST_F(NotifyTest, WithoutTheLibraryNothingIsShown) {
    testing::PrivateBus bus(dir + "/notices");
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon or the recorder did not start";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str(), 1);
    EXPECT_FALSE(ShowNotification("Title", "Body"));
    EXPECT_FALSE(ShowNotification("Title", "Body"));  // the failed load is remembered, not fatal
    EXPECT_EQ(dbus::Library(), nullptr);
    EXPECT_TRUE(bus.Notices().empty());
}

}  // namespace
}  // namespace qelvo::platform::notify
