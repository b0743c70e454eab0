// qelvo-window-remote.exe: another program's hands on qelvo.exe's window, as the shell or a
// user has them, for the install check and the measurements (tools/windows/).
//
//   qelvo-window-remote wait SECONDS   exit 0 once the window is shown, 1 when it never is
//   qelvo-window-remote check COOKIE   puts COOKIE (ASCII) into the cookie box and clicks 检测
//   qelvo-window-remote close          asks it to close as the close box does (WM_CLOSE)
//   qelvo-window-remote bare PROGRAM   starts PROGRAM as Explorer does (no console to attach
//                                      to, no standard handles), prints the text of the message
//                                      box it shows and presses its OK, then "status N" once
//                                      PROGRAM has ended; exit 1 when no box came
// Exit 1 when there is no window. Controls are found by the name the window gives each one.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/codepage/WideWin32.h"

namespace {

HWND ShownWindow() {
    HWND window = FindWindowW(L"QelvoWindow", nullptr);
    return window && IsWindowVisible(window) ? window : nullptr;
}

// The control whose name property holds `name` (UTF-16).
HWND Control(HWND window, const wchar_t* name) {
    struct Search {
        const wchar_t* name;
        HWND found = nullptr;
    } search{name};
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            const auto atom = static_cast<ATOM>(
                reinterpret_cast<ULONG_PTR>(GetPropW(child, L"QelvoControlName")));
            wchar_t text[256] = {};
            if (atom && GlobalGetAtomNameW(atom, text, 256) && std::wcscmp(text, s->name) == 0) {
                s->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The message box (a window of the dialog class) that process `id` shows, or nullptr.
HWND MessageBoxOf(DWORD id) {
    struct Search {
        DWORD id;
        HWND found = nullptr;
    } search{id};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[16] = {};
            if (owner == s->id && GetClassNameW(window, name, 16) &&
                std::wcscmp(name, L"#32770") == 0) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int RunBare(const char* program) {
    FreeConsole();  // nothing for the program to attach to
    wchar_t path[MAX_PATH] = {};
    MultiByteToWideChar(CP_ACP, 0, program, -1, path, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + path + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;  // and each of them none
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                        nullptr, &startup, &process))
        return 1;
    // The box counts once its message is in: the dialog exists before its controls do.
    HWND box = nullptr;
    wchar_t text[2048] = {};
    for (int i = 0; i < 400 && text[0] == L'\0'; ++i) {
        if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0)
            break;
        box = MessageBoxOf(process.dwProcessId);
        if (box)
            GetDlgItemTextW(box, 0xFFFF, text, 2048);  // the message's static control
    }
    if (text[0] != L'\0') {
        std::printf("%s\n", qelvo::platform::codepage::Utf8(text).c_str());
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    WaitForSingleObject(process.hProcess, 20000);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    std::printf("status %lu\n", static_cast<unsigned long>(status));
    return text[0] != L'\0' ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "wait") == 0) {
        const DWORD until = GetTickCount() + static_cast<DWORD>(std::atoi(argv[2]) * 1000);
        while (!ShownWindow()) {
            if (static_cast<LONG>(GetTickCount() - until) > 0)
                return 1;
            Sleep(50);
        }
        wchar_t title[256] = {};
        GetWindowTextW(ShownWindow(), title, 256);
        std::printf("shown: %d characters of title\n", static_cast<int>(std::wcslen(title)));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "check") == 0) {
        HWND window = ShownWindow();
        HWND box = window ? Control(window, L"编辑框1") : nullptr;
        HWND check = window ? Control(window, L"按钮1") : nullptr;
        if (!box || !check)
            return 1;
        SetWindowTextA(box, argv[2]);
        return PostMessageW(check, BM_CLICK, 0, 0) ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "close") == 0) {
        HWND window = ShownWindow();
        return window && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "bare") == 0)
        return RunBare(argv[2]);
    std::fprintf(stderr,
                 "usage: qelvo-window-remote wait SECONDS | check COOKIE | close | bare PROGRAM\n");
    return 2;
}
