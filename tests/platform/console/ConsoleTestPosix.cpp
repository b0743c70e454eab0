// The POSIX side of the console tests: streams swapped with dup2, SIGTERM, and the owner-only
// rule of the private-file read.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include "platform/console/Console.h"
#include "tests/platform/console/ConsoleTestSupport.h"

namespace qelvo::platform::console::testing {

StreamSwap::StreamSwap(StandardStream stream, const std::string& file)
    : stream_(stream), saved_(::dup(stream == StandardStream::kIn ? 0 : 1)) {
    const int fd = stream == StandardStream::kIn ? 0 : 1;
    if (file.empty()) {
        ::close(fd);
        return;
    }
    const int opened = stream == StandardStream::kIn
                           ? ::open(file.c_str(), O_RDONLY)
                           : ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(opened, fd);
    ::close(opened);
}

StreamSwap::~StreamSwap() {
    ::dup2(static_cast<int>(saved_), stream_ == StandardStream::kIn ? 0 : 1);
    ::close(static_cast<int>(saved_));
}

std::string StopRequestUnavailable() {
    return {};
}

bool SendStopRequest() {
    return ::kill(::getpid(), SIGTERM) == 0;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    ::chmod(path.c_str(), 0600);
}

namespace {

// Like a private key: a regular file must not be readable by its group or others; what it
// may do otherwise, and what a pipe's mode says, does not matter.
TEST(ReadPrivateFilePosix, RefusesAFileOthersMayRead) {
    const TempFolder folder;
    struct Case {
        mode_t mode;
        ReadStatus status;
    } cases[] = {
        {0600, ReadStatus::kOk},           {0400, ReadStatus::kOk},
        {0620, ReadStatus::kOk},           {0601, ReadStatus::kOk},
        {0640, ReadStatus::kOpenToOthers}, {0604, ReadStatus::kOpenToOthers},
        {0644, ReadStatus::kOpenToOthers}, {0777, ReadStatus::kOpenToOthers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string file = folder.File("cookie");
        WriteFile(file, "session=a\n");
        ::chmod(file.c_str(), c.mode);
        const FileContent got = ReadPrivateFile(file, 100);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.bytes, c.status == ReadStatus::kOk ? "session=a\n" : "");
    }
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::thread writer([&] { std::ofstream(fifo) << "session=f\n"; });
    const FileContent got = ReadPrivateFile(fifo, 100);
    writer.join();
    EXPECT_EQ(got.status, ReadStatus::kOk);
    EXPECT_EQ(got.bytes, "session=f\n");
}

}  // namespace
}  // namespace qelvo::platform::console::testing
