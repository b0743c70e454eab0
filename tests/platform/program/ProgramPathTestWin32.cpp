/*
 * Starts the program with CreateProcessW, its quoted path leading the command line ahead of the
 * arguments, waits without bound, and returns its exit code after closing both handles; -1 only
 * when it could not be started.
 */
#include <windows.h>

#include "tests/platform/program/ProgramPathSupport.h"

namespace qelvo::platform::program {

// CreateProcessW takes no longer path to start, even from a long-path-aware program.
const std::size_t kLongestStartablePath = MAX_PATH - 1;

int RunProgram(const std::filesystem::path& program, const std::string& arguments) {
    std::wstring command =
        L"\"" + program.wstring() + L"\" " + std::filesystem::path(arguments).wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(program.wstring().c_str(), command.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &info))
        return -1;
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return static_cast<int>(code);
}

}  // namespace qelvo::platform::program
