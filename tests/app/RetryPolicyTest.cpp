// The retry waits of a scheduled run: the one list every text is made of, and the seam a test
// of the real scheduler sets through the environment.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "app/cli/CommandLine.h"
#include "app/daily/RetryPolicy.h"

namespace qelvo::app {
namespace {

using std::chrono::milliseconds;

TEST(RetryPolicy, TheEnvironmentReplacesTheWaitsOnlyWithAListOfSeconds) {
    const std::vector<milliseconds> standard(std::begin(kRetryWaits), std::end(kRetryWaits));
    const struct {
        const char* value;
        std::vector<milliseconds> waits;
    } cases[] = {
        {"1,1,1", {1000ms, 1000ms, 1000ms}},
        {"0,5", {0ms, 5000ms}},
        {"", {}},  // no retry at all
        {"1,,1", standard},
        {"1,x", standard},
        {"-1", standard},
        {"999999", standard},  // not a wait a test would mean
        {"1.5", standard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ::setenv("QELVO_TEST_RETRY_WAITS", c.value, 1);
        EXPECT_EQ(RetryWaits(), c.waits);
    }
    ::unsetenv("QELVO_TEST_RETRY_WAITS");
    EXPECT_EQ(RetryWaits(), standard);
}

// The help and the README say the waits in force.
TEST(RetryPolicy, TheTextsSayTheWaitsInForce) {
    EXPECT_EQ(RetryWaitsInWords(), "2, 10 and 30 minutes");
    EXPECT_NE(UsageText().find("(after " + RetryWaitsInWords() + ")"), std::string::npos);
    std::ifstream readme(QELVO_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme);
    std::stringstream text;
    text << readme.rdbuf();
    EXPECT_NE(text.str().find("runs again after " + RetryWaitsInWords()), std::string::npos);
}

}  // namespace
}  // namespace qelvo::app
