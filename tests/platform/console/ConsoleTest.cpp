// The console layer on both platforms: the private-file read, lines on standard output, and
// stop requests that end a sleep at once and reach their callback on a thread of their own.
#include "platform/console/Console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/platform/console/ConsoleTestSupport.h"
#include "tests/support/Wine.h"

namespace qelvo::platform::console {

namespace testing {

TempFolder::TempFolder() {
    static int counter = 0;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("qelvo-console-" + std::to_string(now) + "-" + std::to_string(++counter));
    std::filesystem::create_directory(path);
    path_ = path.string();
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::File(const std::string& name) const {
    return (std::filesystem::path(path_) / name).string();
}

}  // namespace testing

namespace {

using namespace std::chrono_literals;
using testing::StandardStream;
using testing::StreamSwap;

std::string ReadBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ReadPrivateFile, GivesTheBytesOrWhyNot) {
    const testing::TempFolder folder;
    const std::string dir = folder.Path();
    const std::string file = folder.File("cookie");
    const std::string empty = folder.File("empty");
    const std::string large = folder.File("large");
    testing::WriteFile(file, std::string("session=a\r\n\0\xFF", 13));
    testing::WriteFile(empty, "");
    testing::WriteFile(large, std::string(101, 'a'));
    struct Case {
        std::string path;
        files::ReadStatus status;
        std::string bytes;
    } cases[] = {
        {file, files::ReadStatus::kOk, std::string("session=a\r\n\0\xFF", 13)},
        {empty, files::ReadStatus::kOk, ""},
        {large, files::ReadStatus::kTooLarge, ""},
        {folder.File("missing"), files::ReadStatus::kMissing, ""},
        {folder.File("no-folder") + "/x", files::ReadStatus::kMissing, ""},
        {dir, files::ReadStatus::kDirectory, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const files::Content got = ReadPrivateFile(c.path, 100);
        EXPECT_EQ(got.status, c.status) << got.detail;
        EXPECT_EQ(got.bytes, c.bytes);
    }
}

TEST(ReadPrivateFile, StandardInputUntilItsEndOrClosed) {
    const testing::TempFolder folder;
    const std::string input = folder.File("input");
    testing::WriteFile(input, "session=b\n");
    {
        StreamSwap swap(StandardStream::kIn, input);
        const files::Content got = ReadPrivateFile("-", 100);
        EXPECT_EQ(got.status, files::ReadStatus::kOk);
        EXPECT_EQ(got.bytes, "session=b\n");
    }
    {
        StreamSwap swap(StandardStream::kIn, "");
        EXPECT_EQ(ReadPrivateFile("-", 100).status, files::ReadStatus::kInputClosed);
    }
}

// Redirected output gets the UTF-8 bytes unchanged and a line feed after each line.
TEST(WriteLine, RedirectedOutputGetsTheBytesAndLineFeeds) {
    const testing::TempFolder folder;
    const std::string out = folder.File("out");
    const char* const kLine = reinterpret_cast<const char*>(u8">>> 检测完成，当前活跃度：50");
    {
        StreamSwap swap(StandardStream::kOut, out);
        EXPECT_TRUE(WriteLine(Stream::kOut, kLine));
        EXPECT_TRUE(WriteLine(Stream::kOut, ""));
    }
    EXPECT_EQ(ReadBack(out), std::string(kLine) + "\n\n");
    {
        StreamSwap swap(StandardStream::kOut, "");
        EXPECT_FALSE(WriteLine(Stream::kOut, "nowhere"));
    }
}

TEST(StopRequests, SleepLastsItsTimeWithoutARequest) {
    StopRequests stop;
    EXPECT_FALSE(stop.Stopped());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(stop.SleepFor(50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

// A request wakes the sleeper at once, calls the callback once on another thread, and every
// later sleep returns at once; the object's end restores the usual handling.
TEST(StopRequests, ARequestEndsTheSleepAndCallsBackOnce) {
    if (const std::string why = testing::StopRequestUnavailable(); !why.empty()) {
        if (RunningUnderWine())
            GTEST_SKIP() << why;
        FAIL() << why;
    }
    std::atomic<int> calls = 0;
    std::atomic<bool> otherThread = false;
    const std::thread::id self = std::this_thread::get_id();
    StopRequests stop([&] {
        ++calls;
        otherThread = std::this_thread::get_id() != self;
    });
    std::thread sender([] {
        std::this_thread::sleep_for(100ms);
        EXPECT_TRUE(testing::SendStopRequest());
        std::this_thread::sleep_for(100ms);
        (void)testing::SendStopRequest();  // a second request changes nothing
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(stop.SleepFor(30s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    sender.join();
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(stop.Stopped());
    EXPECT_FALSE(stop.SleepFor(30s));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(otherThread);
}

}  // namespace
}  // namespace qelvo::platform::console
