#include "platform/com/Com.h"

#include <gtest/gtest.h>

#include <thread>

namespace qelvo::platform::com {
namespace {

TEST(ComTest, CountsPerThreadAndNeverGoesNegative) {
    EXPECT_EQ(InitCount(), 0);
    Initialize();
    Initialize();
    EXPECT_EQ(InitCount(), 2);

    // Another thread starts from zero and its calls leave this thread's count alone.
    int otherAtStart = -1;
    int otherAfterInit = -1;
    int otherAtEnd = -1;
    std::thread other([&] {
        otherAtStart = InitCount();
        Initialize();
        otherAfterInit = InitCount();
        Uninitialize();
        Uninitialize();
        otherAtEnd = InitCount();
    });
    other.join();
    EXPECT_EQ(otherAtStart, 0);
    EXPECT_EQ(otherAfterInit, 1);
    EXPECT_EQ(otherAtEnd, 0);
    EXPECT_EQ(InitCount(), 2);

    Uninitialize();
    Uninitialize();
    Uninitialize();
    EXPECT_EQ(InitCount(), 0);
}

}  // namespace
}  // namespace qelvo::platform::com
