// The Windows side of the console tests: standard handles swapped with SetStdHandle, Ctrl+C
// sent to the console this process is attached to, paths outside the ANSI code page, and the
// end of the session.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>

#include "platform/codepage/WideWin32.h"
#include "platform/console/Console.h"
#include "tests/platform/console/ConsoleTestSupport.h"

namespace qelvo::platform::console::testing {

namespace {
DWORD Which(StandardStream stream) {
    return stream == StandardStream::kIn ? STD_INPUT_HANDLE : STD_OUTPUT_HANDLE;
}
}  // namespace

StreamSwap::StreamSwap(StandardStream stream, const std::string& file)
    : stream_(stream), saved_(reinterpret_cast<long long>(GetStdHandle(Which(stream)))) {
    HANDLE handle = nullptr;
    if (!file.empty()) {
        handle = stream == StandardStream::kIn
                     ? CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                     : CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    SetStdHandle(Which(stream), handle);
}

StreamSwap::~StreamSwap() {
    HANDLE current = GetStdHandle(Which(stream_));
    if (current != nullptr && current != INVALID_HANDLE_VALUE)
        CloseHandle(current);
    SetStdHandle(Which(stream_), reinterpret_cast<HANDLE>(saved_));
}

std::string StopRequestUnavailable() {
    if (GetConsoleWindow() != nullptr || AllocConsole())
        return {};
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
        return {};
    return "no console: this process has none and cannot make one, so nothing can send it "
           "Ctrl+C (headless Wine; the test console_stop_on_a_terminal gives it one)";
}

bool SendStopRequest() {
    // Ctrl+C, as typed, goes to every process on this console; only this one handles it.
    return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace qelvo::platform::console::testing

namespace qelvo::platform::console::testing {
namespace {

using namespace std::chrono_literals;

using codepage::Wide;

// A path with characters that no ANSI code page of a Western or Chinese system holds (Hangul,
// as in a Korean user name) opens as well as any other.
TEST(ReadPrivateFileWin32, APathOutsideTheAnsiCodePage) {
    const TempFolder folder;
    const std::string name = folder.Path() + "\\" + reinterpret_cast<const char*>(u8"사용자 폴더");
    ASSERT_TRUE(CreateDirectoryW(Wide(name).c_str(), nullptr));
    const std::string file = name + "\\cookie.txt";
    HANDLE handle = CreateFileW(Wide(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(handle, "session=k\n", 10, &written, nullptr));
    CloseHandle(handle);
    const files::Content got = ReadPrivateFile(file, 100);
    EXPECT_EQ(got.status, files::ReadStatus::kOk) << got.detail;
    EXPECT_EQ(got.bytes, "session=k\n");
    EXPECT_EQ(ReadPrivateFile(name, 100).status, files::ReadStatus::kDirectory);
    EXPECT_EQ(ReadPrivateFile("NUL", 100).status, files::ReadStatus::kNotAFile);
}

// This process's session window; other programs' (a run of qelvo.com beside the tests) are not
// ours to end.
HWND OwnSessionWindow() {
    struct Search {
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            wchar_t name[64] = {};
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process != GetCurrentProcessId() || !GetClassNameW(window, name, 64) ||
                std::wstring(name) != L"QelvoSessionEnd")
                return TRUE;
            reinterpret_cast<Search*>(data)->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The end of the session (logoff, shutdown) reaches a windowless run as a message to its top-level
// windows, never as a console event: it is a stop request like Ctrl+C.
TEST(StopRequestsWin32, TheEndOfTheSessionIsAStopRequest) {
    std::atomic<int> calls = 0;
    {
        StopRequests stop([&] { ++calls; });
        HWND window = OwnSessionWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(IsWindowVisible(window));
        EXPECT_EQ(SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
        EXPECT_FALSE(stop.Stopped());  // asked only whether it may end
        ASSERT_TRUE(PostMessageW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(stop.SleepFor(30s));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        EXPECT_TRUE(stop.Stopped());
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(OwnSessionWindow(), nullptr);  // gone with the object
}

// A standard handle as a task or a service may be given it: none, an invalid value, a value
// that is no open handle, or a handle of no file, pipe or console is absent; one that is there
// and fails while written (a pipe whose reader is gone) keeps its failure.
TEST(StandardStreamsWin32, AbsentWhenTheHandleLeadsNowhere) {
    const TempFolder folder;
    using Failure = WriteResult::Failure;
    const auto file = [&](const char* path) {
        return CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE closed = file(folder.File("closed").c_str());
    CloseHandle(closed);
    HANDLE reader = nullptr, writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
    CloseHandle(reader);
    struct Case {
        const char* name;
        Stream stream;
        HANDLE handle;
        bool absent;
        Failure failure;
    } cases[] = {
        {"none", Stream::kOut, nullptr, true, Failure::kAbsent},
        {"invalid", Stream::kErr, INVALID_HANDLE_VALUE, true, Failure::kAbsent},
        {"no longer open", Stream::kOut, closed, true, Failure::kAbsent},
        {"an event", Stream::kErr, CreateEventW(nullptr, TRUE, FALSE, nullptr), true,
         Failure::kAbsent},
        {"a file", Stream::kOut, file(folder.File("out").c_str()), false, Failure::kNone},
        {"NUL", Stream::kErr, file("NUL"), false, Failure::kNone},
        {"a pipe whose reader is gone", Stream::kOut, writer, false, Failure::kBrokenPipe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DWORD which = c.stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
        const HANDLE saved = GetStdHandle(which);
        SetStdHandle(which, c.handle);
        const bool absent = StreamAbsent(c.stream);
        const WriteResult written = WriteLine(c.stream, "line");
        SetStdHandle(which, saved);
        EXPECT_EQ(absent, c.absent);
        EXPECT_EQ(written.failure, c.failure) << written.detail;
        if (c.handle != closed && c.handle != nullptr && c.handle != INVALID_HANDLE_VALUE)
            CloseHandle(c.handle);
    }
}

}  // namespace
}  // namespace qelvo::platform::console::testing
