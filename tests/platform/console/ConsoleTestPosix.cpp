// The POSIX side of the console tests: streams swapped with dup2, SIGTERM, and the owner-only
// rule of the private-file read.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <future>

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

using namespace std::chrono_literals;

// Like a private key: a regular file must not be readable by its group or others; what it
// may do otherwise, and what a pipe's mode says, does not matter.
TEST(ReadPrivateFilePosix, RefusesAFileOthersMayRead) {
    const TempFolder folder;
    struct Case {
        mode_t mode;
        files::ReadStatus status;
    } cases[] = {
        {0600, files::ReadStatus::kOk},           {0400, files::ReadStatus::kOk},
        {0620, files::ReadStatus::kOk},           {0601, files::ReadStatus::kOk},
        {0640, files::ReadStatus::kOpenToOthers}, {0604, files::ReadStatus::kOpenToOthers},
        {0644, files::ReadStatus::kOpenToOthers}, {0777, files::ReadStatus::kOpenToOthers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::string file = folder.File("cookie");
        WriteFile(file, "session=a\n");
        ::chmod(file.c_str(), c.mode);
        const files::Content got = ReadPrivateFile(file, 100);
        EXPECT_EQ(got.status, c.status);
        EXPECT_EQ(got.bytes, c.status == files::ReadStatus::kOk ? "session=a\n" : "");
    }
}

// Only a regular file of the user's own is a cookie file. A pipe is refused at once, with or
// without a writer (waiting for one would block for ever), and so is a device.
TEST(ReadPrivateFilePosix, RefusesWhatIsNotARegularFileOfTheUsersOwn) {
    const TempFolder folder;
    const std::string fifo = folder.File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto read = std::async(std::launch::async, [&] { return ReadPrivateFile(fifo, 100); });
    if (read.wait_for(5s) != std::future_status::ready) {
        // Release the reader blocked in open(), so that the test ends and reports it.
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        FAIL() << "a pipe without a writer blocked the read";
    }
    EXPECT_EQ(read.get().status, files::ReadStatus::kNotAFile);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);  // holds the pipe open
    ASSERT_EQ(::write(writer, "session=f\n", 10), 10);
    EXPECT_EQ(ReadPrivateFile(fifo, 100).status, files::ReadStatus::kNotAFile);
    ::close(writer);
    EXPECT_EQ(ReadPrivateFile("/dev/null", 100).status, files::ReadStatus::kNotAFile);
    EXPECT_EQ(ReadPrivateFile("/dev/zero", 100).status, files::ReadStatus::kNotAFile);

    // A private file that another user owns and wrote: only root can make one to test with.
    if (::geteuid() == 0) {
        const std::string theirs = folder.File("theirs");
        WriteFile(theirs, "session=t\n");
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_EQ(ReadPrivateFile(theirs, 100).status, files::ReadStatus::kNotYours);
    }
}

// The names of standard input read it, whatever it is and whatever its file's mode.
TEST(ReadPrivateFilePosix, StandardInputByItsNames) {
    const TempFolder folder;
    const std::string input = folder.File("input");
    WriteFile(input, "session=s\n");
    ::chmod(input.c_str(), 0644);
    for (const char* name : {"-", "/dev/stdin", "/dev/fd/0", "/proc/self/fd/0"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(NamesStandardInput(name));
        StreamSwap swap(StandardStream::kIn, input);
        const files::Content got = ReadPrivateFile(name, 100);
        EXPECT_EQ(got.status, files::ReadStatus::kOk);
        EXPECT_EQ(got.bytes, "session=s\n");
    }
    for (const char* name : {"/dev/fd/3", "/dev/stdin/", "./-", "--"})
        EXPECT_FALSE(NamesStandardInput(name)) << name;
}

// A standard stream as the process finds it at start, in a child of its own: one closed then
// (as a scheduler may start a program) is absent and its number stays taken; one that is there
// and fails while written keeps its failure, whatever the stream.
TEST(StandardStreamsPosix, AbsentOnlyWhenClosedAtStart) {
    const TempFolder folder;
    const std::string file = folder.File("out");
    using Failure = WriteResult::Failure;
    const auto onto = [](const char* path) {
        return [path](int fd) {
            const int opened = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(opened, fd);
            ::close(opened);
        };
    };
    struct Case {
        const char* name;
        Stream stream;
        std::function<void(int fd)> setUp;
        bool absent;
        Failure failure;
    } cases[] = {
        {"output closed", Stream::kOut, [](int fd) { ::close(fd); }, true, Failure::kAbsent},
        {"error closed", Stream::kErr, [](int fd) { ::close(fd); }, true, Failure::kAbsent},
        {"a file", Stream::kOut, onto(file.c_str()), false, Failure::kNone},
        {"/dev/null", Stream::kErr, onto("/dev/null"), false, Failure::kNone},
        {"a full disk", Stream::kOut, onto("/dev/full"), false, Failure::kOther},
        {"a pipe whose reader is gone", Stream::kErr,
         [](int fd) {
             int ends[2];
             (void)!::pipe(ends);
             ::close(ends[0]);
             ::dup2(ends[1], fd);
             ::close(ends[1]);
         },
         false, Failure::kBrokenPipe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = c.stream == Stream::kOut ? STDOUT_FILENO : STDERR_FILENO;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            c.setUp(fd);
            UseParentConsole();
            const int later = ::open("/dev/null", O_RDONLY);
            const bool absent = StreamAbsent(c.stream);
            const auto failure = WriteLine(c.stream, "line").failure;
            ::_exit((later == fd ? 64 : 0) | (absent ? 8 : 0) | static_cast<int>(failure));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status) & 64, 0) << "a file opened later took the stream's number";
        EXPECT_EQ((WEXITSTATUS(status) & 8) != 0, c.absent);
        EXPECT_EQ(static_cast<Failure>(WEXITSTATUS(status) & 7), c.failure);
    }
}

}  // namespace
}  // namespace qelvo::platform::console::testing
