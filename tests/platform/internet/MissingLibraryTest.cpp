// The layer built to load a client library that does not exist (see CMakeLists.txt): every
// call must fail the way it does when the library cannot make a handle, never crash.
#include "platform/internet/CurlLibrary.h"
#include "platform/internet/Internet.h"
#include "platform/internet/InternetTesting.h"

#include <gtest/gtest.h>

namespace qelvo::platform::internet {
namespace {

using testing::ClearCookieStore;

TEST(MissingClientLibrary, EveryCallFailsCleanly) {
    EXPECT_FALSE(curl::Loaded());
    EXPECT_EQ(Session::Open("T/1", AccessType::kDirect), nullptr);
    EXPECT_EQ(LastFailure(), Failure::kOther);
    EXPECT_EQ(Session::Open("T/1", AccessType::kProxy, "127.0.0.1:9"), nullptr);
    EXPECT_EQ(LastFailure(), Failure::kOther);
    ClearCookieStore();  // nothing to clear, nothing to crash

    // The stand-ins themselves, for a caller that gets past the session.
    const curl::Api& api = curl::Library();
    EXPECT_EQ(api.easy_init(), nullptr);
    EXPECT_EQ(api.url(), nullptr);
    EXPECT_EQ(api.slist_append(nullptr, "A: b"), nullptr);
    EXPECT_EQ(api.multi_init(), nullptr);
    int running = 0;
    EXPECT_NE(api.multi_perform(nullptr, &running), CURLM_OK);
    EXPECT_NE(api.multi_wakeup(nullptr), CURLM_OK);
}

}  // namespace
}  // namespace qelvo::platform::internet
