// The Windows side of the console tests: standard handles swapped with SetStdHandle, and
// Ctrl+C sent to the console this process is attached to.
#include <windows.h>

#include <fstream>
#include <string>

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
