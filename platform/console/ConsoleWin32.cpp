// Standard streams, console control events and the private-file read on Windows.

#include <windows.h>

#include <mutex>
#include <string>

#include "platform/console/StopState.h"

namespace qelvo::platform::console {

namespace {

// A window program starts without standard handles unless they were redirected.
bool Usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty())
        return {};
    const int n =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Reason(DWORD error) {
    return "system error " + std::to_string(error);
}

std::mutex g_stopMutex;
StopRequests::State* g_stopState = nullptr;
// Signalled while no handler is installed (the program is ending). Made once and kept: a
// handler thread may still be waiting on it after the removal.
HANDLE g_removed = nullptr;

BOOL WINAPI OnControl(DWORD event) {
    {
        std::lock_guard lock(g_stopMutex);
        if (!g_stopState)
            return FALSE;
        g_stopState->Stop();
    }
    // Closing the console ends the process when this returns: give the run its clean end.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(g_removed, 4000);  // made before the handler was installed
    return TRUE;
}

}  // namespace

void UseParentConsole() {
    const DWORD streams[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    bool missing = false;
    for (DWORD s : streams)
        missing = missing || !Usable(GetStdHandle(s));
    if (!missing || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    for (DWORD s : streams) {
        if (Usable(GetStdHandle(s)))
            continue;  // redirected: keep it
        HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (Usable(console))
            SetStdHandle(s, console);
    }
}

bool WriteLine(Stream stream, std::string_view utf8) {
    const HANDLE handle =
        GetStdHandle(stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (!Usable(handle))
        return false;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = Wide(utf8) + L"\r\n";
        DWORD written = 0;
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written,
                             nullptr) &&
               written == wide.size();
    }
    std::string line(utf8);
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
            written == 0)
            return false;
        rest.remove_prefix(written);
    }
    return true;
}

bool NamesStandardInput(std::string_view path) {
    return path == "-";
}

FileContent ReadPrivateFile(std::string_view path, std::size_t maxBytes) {
    FileContent result;
    const bool standardInput = NamesStandardInput(path);
    HANDLE handle = nullptr;
    if (standardInput) {
        handle = GetStdHandle(STD_INPUT_HANDLE);
        if (!Usable(handle)) {
            result.status = ReadStatus::kInputClosed;
            return result;
        }
    } else {
        const std::string name(path);
        const DWORD attributes = GetFileAttributesA(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            result.status = ReadStatus::kDirectory;
            return result;
        }
        handle = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        if (!Usable(handle)) {
            const DWORD error = GetLastError();
            result.status = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                                ? ReadStatus::kMissing
                                : ReadStatus::kUnreadable;
            result.detail = Reason(error);
            return result;
        }
        // A pipe, the console or a device: no file that holds its bytes.
        if (GetFileType(handle) != FILE_TYPE_DISK) {
            CloseHandle(handle);
            result.status = ReadStatus::kNotAFile;
            return result;
        }
    }
    char buffer[4096];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(handle, buffer, sizeof buffer, &n, nullptr)) {
            const DWORD error = GetLastError();
            if (error == ERROR_BROKEN_PIPE)  // the writer closed its end: the end of the input
                break;
            result.status = error == ERROR_INVALID_HANDLE && standardInput
                                ? ReadStatus::kInputClosed
                                : ReadStatus::kUnreadable;
            result.detail = Reason(error);
            break;
        }
        if (n == 0)
            break;
        if (result.bytes.size() + n > maxBytes) {
            result.status = ReadStatus::kTooLarge;
            break;
        }
        result.bytes.append(buffer, n);
    }
    if (!standardInput)
        CloseHandle(handle);
    if (result.status != ReadStatus::kOk)
        result.bytes.clear();
    return result;
}

void InstallStopHandlers(StopRequests::State& state) {
    {
        std::lock_guard lock(g_stopMutex);
        g_stopState = &state;
        if (!g_removed)
            g_removed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ResetEvent(g_removed);
    }
    SetConsoleCtrlHandler(OnControl, TRUE);
}

void RemoveStopHandlers() {
    SetConsoleCtrlHandler(OnControl, FALSE);
    std::lock_guard lock(g_stopMutex);
    g_stopState = nullptr;
    SetEvent(g_removed);
}

}  // namespace qelvo::platform::console
