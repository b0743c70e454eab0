// A file of the user's own read and appended to at the same moment (the window or --status
// reading the history while a run appends its record): neither refuses the other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/files/PrivateFiles.h"

namespace qelvo::platform::files {
namespace {

TEST(SharedAccess, AReaderAndAnAppenderMeetWithoutLosingARecord) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("qelvo-shared-" +
         std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    ASSERT_TRUE(MakePrivateFolder(folder.string()).ok);
    const std::string path = (folder / "history").string();
    ASSERT_TRUE(AppendToFile(path, "header\n").ok);

    std::atomic<bool> done{false};
    std::atomic<int> failedReads{0};
    std::thread reader([&] {
        while (!done)
            failedReads += ReadOwnFile(path, 1 << 20).done.ok ? 0 : 1;
    });
    constexpr int kRecords = 300;
    int failedAppends = 0;
    for (int i = 0; i < kRecords; ++i)
        failedAppends += AppendToFile(path, "record " + std::to_string(i) + "\n").ok ? 0 : 1;
    done = true;
    reader.join();

    EXPECT_EQ(failedAppends, 0) << "an append was refused while the file was read";
    EXPECT_EQ(failedReads, 0) << "a read was refused while the file was appended to";
    const Content content = ReadOwnFile(path, 1 << 20);
    ASSERT_TRUE(content.done.ok) << content.done.problem;
    EXPECT_NE(content.bytes.find("record " + std::to_string(kRecords - 1) + "\n"),
              std::string::npos);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace qelvo::platform::files
