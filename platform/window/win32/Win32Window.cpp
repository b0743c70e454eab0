// The Win32 window's life: its class, creation, showing, message loop and destruction, and
// reading and appending the controls' text.
#include "platform/window/win32/Win32Window.h"

#include <utility>

#include "platform/window/WindowRules.h"
#include "platform/window/win32/Win32Text.h"

namespace qelvo::platform::window {

namespace {

constexpr wchar_t kClassName[] = L"QelvoWindow";

// The DPI of the screen the window goes on: the system's, which a DPI-aware program sees as
// it is (96 otherwise).
int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* d = reinterpret_cast<Window::Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!d)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
        case WM_COMMAND: {
            const int i = LOWORD(wParam) - detail::kFirstControlId;
            if (HIWORD(wParam) == BN_CLICKED && lParam != 0 && i >= 0 &&
                i < static_cast<int>(d->controls.size())) {
                const std::string name = d->layout.controls[static_cast<std::size_t>(i)].name;
                d->Fire(d->clicks, name);
                if (name == d->layout.exitButton)
                    d->Destroy();
            }
            return 0;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            return d->ColourFor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam),
                                message);
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE && d->layout.closeOnEscape) {
                d->Destroy();
                return 0;
            }
            break;
        case WM_CLOSE:  // the close box, Alt+F4, the system menu
            d->Destroy();
            return 0;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == detail::kSystemMenuItem) {
                d->Fire(d->clicks, d->layout.systemMenuControl);
                return 0;
            }
            break;
        case WM_ACTIVATE:
            // As the dialog manager does: the focus goes back where it was when the window
            // was left (Alt+Tab, a message box), not to the window itself.
            if (LOWORD(wParam) == WA_INACTIVE) {
                if (HWND focus = GetFocus(); focus && focus != hwnd && d->Ours(focus))
                    d->lastFocus = focus;
            } else if (!HIWORD(wParam) && d->lastFocus && IsWindow(d->lastFocus) &&
                       d->Ours(d->lastFocus)) {
                SetFocus(d->lastFocus);
                return 0;
            }
            break;
        case detail::kReplayNext:
            d->ReplayNext();
            return 0;
        case detail::kDeferred:
            if (!d->deferred.empty()) {
                auto action = std::move(d->deferred.front());
                d->deferred.pop_front();
                if (IsOpen(d->life))
                    action();
            }
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterWindowClass() {
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &WindowProc;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        // The program's icon, when its resources carry one (resource id 1).
        windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
        windowClass.lpszClassName = kClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    return registered;
}

}  // namespace

void Window::Impl::Loop() {
    const detail::LoopScope scope;  // the outermost one hands a WM_QUIT on to whoever posted it
    MSG msg;
    while (IsOpen(life) && !detail::QuitPending()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            detail::KeepQuit(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0)
            break;
        detail::Dispatch(msg);
    }
}

int Window::Impl::Index(HWND control) const {
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i] == control)
            return static_cast<int>(i);
    return -1;
}

HWND Window::Impl::Control(std::string_view name) const {
    if (!IsOpen(life))
        return nullptr;
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (layout.controls[i].name == name)
            return controls[i];
    return nullptr;
}

void Window::Impl::Destroy() {
    if (!MarkDestroyed())
        return;
    if (modal)
        modal->Destroy();
    // Before this window goes: the system then activates the owner, not another program.
    if (ownerTop)
        EnableWindow(ownerTop, TRUE);
    held.clear();
    deferred.clear();
    // The windows stay until no handler can be on the stack: a click handler may be the
    // one destroying the window, from inside its own button's notification.
    ShowWindow(top, SW_HIDE);
    PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);  // wakes the loops
    workers.EndIdle();
}

void Window::Impl::Free() {
    if (filtering) {
        detail::RemoveFilter(this);
        filtering = false;
    }
    FreeControls();
    if (tips) {
        DestroyWindow(tips);
        tips = nullptr;
    }
    if (top) {
        SetWindowLongPtrW(top, GWLP_USERDATA, 0);
        DestroyWindow(top);
        top = nullptr;
    }
    if (font)
        DeleteObject(font);
    if (linkFont)
        DeleteObject(linkFont);
    font = linkFont = nullptr;
}

Window::Window(WindowLayout layout) : impl_(std::make_unique<Impl>()) {
    impl_->layout = std::move(layout);
}

Window::~Window() {
    impl_->MarkDestroyed();
    impl_->Free();
}

detail::WindowCore& Window::Core() const {
    return *impl_;
}

void Window::Create() {
    Impl& d = *impl_;
    if (d.life != Lifetime::kNotCreated || !RegisterWindowClass())
        return;
    const int dpi = ScreenDpi();
    // A fixed frame: caption, system menu and minimize; no sizing border, no maximize. A dialog
    // has no minimize box and, owned, no taskbar entry.
    const DWORD style = d.ownerTop ? WS_POPUP | WS_CAPTION | WS_SYSMENU
                                   : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    const DWORD exStyle = d.ownerTop ? WS_EX_DLGMODALFRAME : 0;
    RECT outer{0, 0, ScaleToDpi(d.layout.clientWidth, dpi), ScaleToDpi(d.layout.clientHeight, dpi)};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    d.top = CreateWindowExW(exStyle, kClassName, detail::Wide(d.layout.title).c_str(), style,
                            CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                            outer.bottom - outer.top, d.ownerTop, nullptr,
                            GetModuleHandleW(nullptr), &d);
    if (!d.top)
        return;
    d.MakeControls(dpi);
    detail::AddFilter(&d);
    d.filtering = true;
    d.life = Lifetime::kOpen;
    // Long-lived tools offer their settings in the window's system menu too.
    if (HWND control = d.Control(d.layout.systemMenuControl)) {
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
        HMENU menu = GetSystemMenu(d.top, FALSE);
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, detail::kSystemMenuItem, (text + L"\u2026").c_str());
    }
    if (auto created = d.onCreated)
        created();
}

void Window::Show() {
    Impl& d = *impl_;
    if (!IsOpen(d.life))
        return;
    RECT work{};
    if (d.ownerTop) {
        GetWindowRect(d.ownerTop, &work);  // a dialog centres on its owner
    } else {
        // The work area of the monitor the person is at: the one under the pointer.
        POINT pointer{};
        GetCursorPos(&pointer);
        MONITORINFO monitor{};
        monitor.cbSize = sizeof(monitor);
        if (GetMonitorInfoW(MonitorFromPoint(pointer, MONITOR_DEFAULTTOPRIMARY), &monitor))
            work = monitor.rcWork;
        else
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    }
    RECT frame{};
    GetWindowRect(d.top, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(d.top, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(d.top, SW_SHOWNORMAL);
    SetForegroundWindow(d.top);
    UpdateWindow(d.top);  // the first paint now, before anything deferred
    for (HWND control : d.controls) {
        if (control && (GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP)) {
            SetFocus(control);
            break;
        }
    }
}

void Window::RunMessageLoop() {
    Impl& d = *impl_;
    d.Loop();
    // Every handler has returned by now, so the windows can go.
    if (IsClosed(d.life))
        d.Free();
}

void Window::Destroy() {
    impl_->Destroy();
}

std::string Window::ReadText(std::string_view controlName) const {
    HWND control = impl_->Control(controlName);
    if (!control)
        return {};
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return detail::Gbk(text);
}

void Window::AppendText(std::string_view controlName, std::string_view text) {
    Impl& d = *impl_;
    HWND control = d.Control(controlName);
    const int i = d.Index(control);
    if (i < 0 || d.layout.controls[static_cast<std::size_t>(i)].kind != ControlKind::kEditBox)
        return;
    const std::wstring more = detail::Wide(WithLineBreaks(text, "\r\n"));
    const LPARAM end = GetWindowTextLengthW(control);
    SendMessageW(control, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(control, EM_SCROLLCARET, 0, 0);
    SendMessageW(control, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(more.c_str()));
    SendMessageW(control, EM_SCROLLCARET, 0, 0);
}

}  // namespace qelvo::platform::window
