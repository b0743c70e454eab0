// Standard streams, the console prompt, console control events and the private-file read on
// Windows.

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/codepage/WideWin32.h"
#include "platform/console/ReadResult.h"
#include "platform/console/StopState.h"
#include "platform/files/BoundedRead.h"

namespace qelvo::platform::console {

namespace {

// A window program starts without standard handles unless they were redirected.
bool Usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// A standard handle that leads somewhere. A service or a task may be started with handle
// values that are no open handle of the process, or one of no file, pipe or console: nothing
// can be written there, as with none at all.
bool Present(HANDLE handle) {
    return Usable(handle) && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

using codepage::Utf8;
using codepage::Wide;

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

// A window program has a console only when it takes its parent's, for each stream that was
// not redirected. Started by a scheduler or a service, it has neither: its streams stay absent.
void UseParentConsole() {
    const DWORD streams[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    bool missing = false;
    for (DWORD s : streams)
        missing = missing || !Present(GetStdHandle(s));
    if (!missing || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    for (DWORD s : streams) {
        if (Present(GetStdHandle(s)))
            continue;  // redirected: keep it
        HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (Usable(console))
            SetStdHandle(s, console);
    }
}

namespace {

// Writes `utf8` as it is (no line break added) to `handle`: characters to a console, bytes
// to anything else.
WriteResult Write(HANDLE handle, std::string_view utf8) {
    if (!Present(handle))
        return {WriteResult::Failure::kAbsent, "no such stream"};
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = Wide(utf8);
        DWORD written = 0;
        if (!wide.empty() && (!WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()),
                                             &written, nullptr) ||
                              written != wide.size()))
            return {WriteResult::Failure::kOther, Reason(GetLastError())};
        return {};
    }
    while (!utf8.empty()) {
        DWORD written = 0;
        if (!WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr)) {
            const DWORD error = GetLastError();
            // The reader is gone (Wine says the pipe is no longer connected).
            if (error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
                error == ERROR_PIPE_NOT_CONNECTED)
                return {WriteResult::Failure::kBrokenPipe, Reason(error)};
            return {WriteResult::Failure::kOther, Reason(error)};
        }
        if (written == 0)
            return {WriteResult::Failure::kOther, "nothing was written"};
        utf8.remove_prefix(written);
    }
    return {};
}

HANDLE StandardHandle(Stream stream) {
    return GetStdHandle(stream == Stream::kOut ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

// The console input's mode while a prompt has turned its echo off, for Ctrl+C to put back.
HANDLE g_promptInput = nullptr;
DWORD g_promptMode = 0;

BOOL WINAPI RestoreEcho(DWORD) {
    SetConsoleMode(g_promptInput, g_promptMode);
    return FALSE;  // and end the process as without the prompt
}

}  // namespace

bool HasDisplay() {
    return true;  // every interactive session has its desktop
}

bool StreamAbsent(Stream stream) {
    return !Present(StandardHandle(stream));
}

WriteResult WriteLine(Stream stream, std::string_view utf8) {
    const HANDLE handle = StandardHandle(stream);
    DWORD mode = 0;
    const bool console = Present(handle) && GetConsoleMode(handle, &mode);
    return Write(handle, std::string(utf8) + (console ? "\r\n" : "\n"));
}

void WriteErrorLine(std::string_view utf8) {
    if (!StreamAbsent(Stream::kErr)) {
        (void)WriteLine(Stream::kErr, utf8);
        return;
    }
    MessageBoxW(nullptr, Wide(utf8).c_str(), L"Qelvo", MB_OK | MB_ICONERROR);
}

bool StandardInputIsTerminal() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    return Usable(input) && GetConsoleMode(input, &mode);
}

files::Content ReadTerminalLine(std::string_view prompt, std::size_t maxBytes) {
    files::Content result;
    g_promptInput = GetStdHandle(STD_INPUT_HANDLE);
    const bool quiet = GetConsoleMode(g_promptInput, &g_promptMode) != 0;
    if (quiet) {
        SetConsoleCtrlHandler(RestoreEcho, TRUE);
        SetConsoleMode(g_promptInput, (g_promptMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) |
                                          ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    }
    // Only now: what is pasted as soon as the prompt shows must not be echoed.
    (void)Write(StandardHandle(Stream::kErr), prompt);
    std::wstring line;
    for (;;) {
        wchar_t buffer[256];
        DWORD n = 0;
        if (!ReadConsoleW(g_promptInput, buffer, 256, &n, nullptr)) {
            result.status = files::ReadStatus::kUnreadable;
            result.detail = Reason(GetLastError());
            break;
        }
        if (n == 0)
            break;
        line.append(buffer, n);
        if (const auto end = line.find(L'\n'); end != std::wstring::npos) {
            line.resize(end);
            break;
        }
        if (line.size() > maxBytes) {
            result.status = files::ReadStatus::kTooLarge;
            break;
        }
    }
    if (quiet) {
        SetConsoleMode(g_promptInput, g_promptMode);
        SetConsoleCtrlHandler(RestoreEcho, FALSE);
    }
    (void)Write(StandardHandle(Stream::kErr), "\r\n");  // the Enter that the echo did not show
    if (!line.empty() && line.back() == L'\r')
        line.pop_back();
    if (result.status == files::ReadStatus::kOk) {
        result.bytes = Utf8(line);
        if (result.bytes.size() > maxBytes)
            result.status = files::ReadStatus::kTooLarge;
    }
    SettleStandardInput(result);
    return result;
}

bool NamesStandardInput(std::string_view path) {
    return path == "-";
}

files::Content ReadPrivateFile(std::string_view path, std::size_t maxBytes) {
    if (!NamesStandardInput(path))
        return files::ReadOwnFile(std::string(path), maxBytes,
                                  {.followLink = true, .privateOnly = true});
    files::Content result;
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    if (!Usable(handle)) {
        result.status = files::ReadStatus::kInputClosed;
    } else {
        files::BoundedRead read = files::ReadBounded(handle, maxBytes);
        result.bytes = std::move(read.bytes);
        if (read.end == files::BoundedRead::End::kTooLarge) {
            result.status = files::ReadStatus::kTooLarge;
        } else if (read.end == files::BoundedRead::End::kFailed) {
            const auto error = static_cast<DWORD>(read.error);
            result.status = error == ERROR_INVALID_HANDLE ? files::ReadStatus::kInputClosed
                                                          : files::ReadStatus::kUnreadable;
            result.detail = Reason(error);
        }
    }
    SettleStandardInput(result);
    return result;
}

namespace {

// A program that loads user32 is never sent the console's logoff and shutdown events: the end
// of the session comes to its top-level windows instead. This hidden one, on a thread of its
// own, turns it into a stop request.
constexpr wchar_t kSessionWindowClass[] = L"QelvoSessionEnd";
std::thread g_sessionThread;
DWORD g_sessionThreadId = 0;

LRESULT CALLBACK OnSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_QUERYENDSESSION)
        return TRUE;  // the run ends at once when asked to: nothing to save
    if (message == WM_ENDSESSION && wParam) {
        {
            std::lock_guard lock(g_stopMutex);
            if (g_stopState)
                g_stopState->Stop();
        }
        // The session ends when this returns: give the run its clean end first.
        WaitForSingleObject(g_removed, 4000);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void StartSessionWindow() {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_sessionThread = std::thread([ready] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = OnSessionMessage;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = kSessionWindowClass;
        RegisterClassW(&windowClass);  // fails harmlessly when a former object registered it
        // Top-level, never shown: a message-only window is not told that the session ends.
        HWND window = CreateWindowExW(0, kSessionWindowClass, L"", WS_OVERLAPPED, 0, 0, 0, 0,
                                      nullptr, nullptr, windowClass.hInstance, nullptr);
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the queue, before anyone posts
        g_sessionThreadId = GetCurrentThreadId();
        SetEvent(ready);
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        if (window)
            DestroyWindow(window);
    });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
}

void StopSessionWindow() {
    if (!g_sessionThread.joinable())
        return;
    PostThreadMessageW(g_sessionThreadId, WM_QUIT, 0, 0);
    g_sessionThread.join();
}

}  // namespace

void InstallStopHandlers(StopRequests::State& state) {
    {
        std::lock_guard lock(g_stopMutex);
        g_stopState = &state;
        if (!g_removed)
            g_removed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ResetEvent(g_removed);
    }
    SetConsoleCtrlHandler(OnControl, TRUE);
    StartSessionWindow();
}

void RemoveStopHandlers() {
    SetConsoleCtrlHandler(OnControl, FALSE);
    {
        std::lock_guard lock(g_stopMutex);
        g_stopState = nullptr;
        SetEvent(g_removed);
    }
    StopSessionWindow();
}

std::vector<std::string> Arguments(int argc, char** argv) {
    // argv is in the ANSI code page, which may lack the characters of a path: the command
    // line as the system keeps it, in UTF-16.
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) {
        arguments.assign(argv, argv + argc);
        return arguments;
    }
    for (int i = 0; i < count; ++i)
        arguments.push_back(Utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

}  // namespace qelvo::platform::console
