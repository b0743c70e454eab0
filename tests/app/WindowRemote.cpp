// qelvo-window-remote.exe: another program's hands on qelvo.exe's window, as the shell or a
// user has them, for the install check and the measurements (tools/windows/).
//
//   qelvo-window-remote wait SECONDS   exit 0 once the window is shown, 1 when it never is
//   qelvo-window-remote check COOKIE   puts COOKIE (ASCII) into the cookie box and clicks 检测
//   qelvo-window-remote close          asks it to close as the close box does (WM_CLOSE)
// Exit 1 when there is no window. Controls are found by the name the window gives each one.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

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
    std::fprintf(stderr, "usage: qelvo-window-remote wait SECONDS | check COOKIE | close\n");
    return 2;
}
