#include "platform/window/Window.h"

#include <windows.h>
// after windows.h, which they need
#include <commctrl.h>

#include <deque>
#include <map>
#include <utility>

#include "platform/window/HoldWorkers.h"
#include "platform/window/WindowCore.h"
#include "platform/window/WindowRules.h"
#include "platform/window/win32/Messages.h"
#include "platform/window/win32/WideText.h"

namespace qelvo::platform::window {

namespace {

constexpr wchar_t kClassName[] = L"QelvoWindow";
// Each control carries its name (a global atom) in this property, so tools and tests can find
// it the way the Qt back-end's object names are found.
constexpr wchar_t kNameProperty[] = L"QelvoControlName";
constexpr UINT kReplayNext = WM_APP + 1;  // replays the next held input message
constexpr int kFirstControlId = 100;      // below are IDOK, IDCANCEL and the like
constexpr UINT_PTR kSubclassId = 1;
constexpr COLORREF kLinkColour = RGB(0, 0, 255);

bool IsKey(UINT message) {
    return message >= WM_KEYFIRST && message <= WM_KEYLAST;
}

bool IsInput(UINT message) {
    return IsKey(message) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

bool IsSystemKey(UINT message) {
    return message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR ||
           message == WM_SYSDEADCHAR;
}

// The DPI of the screen the window goes on: the system's, which a DPI-aware program sees as
// it is (96 otherwise).
int ScreenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

}  // namespace

struct Window::Impl : detail::WindowCore, detail::MessageFilter {
    HWND top = nullptr;
    std::vector<HWND> controls;  // in layout order; control i has the id kFirstControlId + i
    std::vector<ATOM> nameAtoms;
    HFONT font = nullptr;
    HFONT linkFont = nullptr;
    int holds = 0;         // RunHoldingInput calls running (they may nest)
    std::deque<MSG> held;  // input held during a request, in arrival order
    bool filtering = false;
    detail::HoldWorkers workers;

    ~Impl() { Free(); }

    int Index(HWND control) const {
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (controls[i] == control)
                return static_cast<int>(i);
        return -1;
    }

    HWND Control(std::string_view name) const {
        if (!IsOpen(life))
            return nullptr;
        for (std::size_t i = 0; i < controls.size(); ++i)
            if (layout.controls[i].name == name)
                return controls[i];
        return nullptr;
    }

    HWND ExitButton() const {
        return layout.exitButton.empty() ? nullptr : Control(layout.exitButton);
    }

    void Destroy() {
        if (!MarkDestroyed())
            return;
        held.clear();
        // The windows stay until no handler can be on the stack: a click handler may be the
        // one destroying the window, from inside its own button's notification.
        ShowWindow(top, SW_HIDE);
        PostThreadMessageW(GetCurrentThreadId(), WM_NULL, 0, 0);  // wakes the loops
        workers.EndIdle();
    }

    void Free() {
        if (filtering) {
            detail::RemoveFilter(this);
            filtering = false;
        }
        for (HWND control : controls) {
            RemoveWindowSubclass(control, &Impl::ControlProc, kSubclassId);
            RemovePropW(control, kNameProperty);
        }
        for (ATOM atom : nameAtoms)
            GlobalDeleteAtom(atom);
        nameAtoms.clear();
        controls.clear();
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

    bool Ours(HWND hwnd) const { return top && hwnd && (hwnd == top || IsChild(top, hwnd)); }

    // Every loop of this layer shows each message here first.
    bool Take(MSG& msg) override {
        if (!IsOpen(life) || !Ours(msg.hwnd))
            return false;
        if (holds > 0 && IsInput(msg.message)) {
            const bool escape =
                IsKey(msg.message) && !IsSystemKey(msg.message) &&
                (msg.message == WM_CHAR ? msg.wParam == 0x1B : msg.wParam == VK_ESCAPE);
            const InputEvent input{.escapeKey = escape,
                                   .onExitButton = msg.hwnd == ExitButton(),
                                   .onFrame = IsSystemKey(msg.message)};
            if (!ActsDuringRequest(input, layout.closeOnEscape)) {
                held.push_back(msg);
                return true;
            }
            return false;
        }
        // Tab moves between buttons; an edit box that wants the key (a multi-line one) gets
        // it. Enter is left alone: it must not press a button.
        if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB)
            return IsDialogMessageW(top, &msg) != FALSE;
        return false;
    }

    // Held input goes out one message at a time, each through the loop's filters, so a
    // request started by a replayed click holds the rest again. Each message goes where it
    // went when it came (keys: the control that had the focus then), as the Qt back-end has it.
    void ReplayNext() {
        if (holds > 0 || held.empty() || !IsOpen(life))
            return;
        MSG msg = held.front();
        held.pop_front();
        if (Ours(msg.hwnd))
            detail::Dispatch(msg);
        if (!held.empty() && IsOpen(life))
            PostMessageW(top, kReplayNext, 0, 0);
    }

    LRESULT ColourFor(HDC dc, HWND control, UINT message) {
        const int i = Index(control);
        if (i < 0)
            return DefWindowProcW(top, message, reinterpret_cast<WPARAM>(dc),
                                  reinterpret_cast<LPARAM>(control));
        const ControlLayout& c = layout.controls[static_cast<std::size_t>(i)];
        if (c.kind == ControlKind::kEditBox) {
            // A writable box asks with WM_CTLCOLOREDIT, a read-only one with WM_CTLCOLORSTATIC.
            SetTextColor(dc, RGB(c.textColor.red, c.textColor.green, c.textColor.blue));
            SetBkColor(dc, RGB(255, 255, 255));
            return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        }
        if (c.kind == ControlKind::kHyperlink)
            SetTextColor(dc, kLinkColour);
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* d = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!d)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        switch (message) {
            case WM_COMMAND: {
                const int i = LOWORD(wParam) - kFirstControlId;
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
            case kReplayNext:
                d->ReplayNext();
                return 0;
            default:
                break;
        }
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }

    static LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR /*id*/, DWORD_PTR data) {
        auto* d = reinterpret_cast<Impl*>(data);
        const int i = d->Index(hwnd);
        switch (message) {
            case WM_KEYDOWN:
                // Child controls leave Esc to the window, whichever has the focus.
                if (wParam == VK_ESCAPE && d->layout.closeOnEscape) {
                    d->Destroy();
                    return 0;
                }
                break;
            case WM_LBUTTONDOWN:
                if (i >= 0)
                    d->Fire(d->presses, d->layout.controls[static_cast<std::size_t>(i)].name);
                if (!IsOpen(d->life))
                    return 0;
                break;
            case WM_SETCURSOR:
                if (i >= 0 && d->layout.controls[static_cast<std::size_t>(i)].kind ==
                                  ControlKind::kHyperlink) {
                    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
                    return TRUE;
                }
                break;
            default:
                break;
        }
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }

    static bool RegisterWindowClass() {
        static const bool registered = [] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.lpfnWndProc = &Impl::WindowProc;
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
};

namespace {

// The dialog font at 9 points, as the desktop's own dialogs have it. "MS Shell Dlg 2" is the
// system's alias for its dialog face, which a Chinese system maps to one with the characters.
HFONT MakeFont(int dpi, bool underline) {
    return CreateFontW(-MulDiv(9, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, underline ? TRUE : FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Shell Dlg 2");
}

struct ControlStyle {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

ControlStyle StyleOf(const ControlLayout& c) {
    const DWORD child = WS_CHILD | WS_VISIBLE;
    switch (c.kind) {
        case ControlKind::kLabel:
        case ControlKind::kHyperlink:
            // SS_NOTIFY: a static control gets the mouse only with it.
            return {L"STATIC", child | SS_LEFT | SS_NOTIFY | SS_NOPREFIX, 0};
        case ControlKind::kButton:
            return {L"BUTTON", child | WS_TABSTOP | BS_PUSHBUTTON, 0};
        case ControlKind::kEditBox: {
            DWORD style = child | WS_TABSTOP | ES_LEFT;
            // Without ES_AUTOHSCROLL a multi-line box wraps at its width.
            style |= c.multiLine ? ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL : ES_AUTOHSCROLL;
            if (c.multiLine && c.verticalScrollBar)
                style |= WS_VSCROLL;
            if (c.readOnly)
                style |= ES_READONLY;
            if (c.border == Border::kSingle)
                style |= WS_BORDER;
            return {L"EDIT", style, c.border == Border::kSunken ? DWORD{WS_EX_CLIENTEDGE} : 0};
        }
    }
    return {L"STATIC", child, 0};
}

}  // namespace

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
    if (d.life != Lifetime::kNotCreated || !Impl::RegisterWindowClass())
        return;
    const int dpi = ScreenDpi();
    // A fixed frame: caption, system menu and minimize; no sizing border, no maximize.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT outer{0, 0, ScaleToDpi(d.layout.clientWidth, dpi), ScaleToDpi(d.layout.clientHeight, dpi)};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    d.top =
        CreateWindowExW(0, kClassName, detail::Wide(d.layout.title).c_str(), style, CW_USEDEFAULT,
                        CW_USEDEFAULT, outer.right - outer.left, outer.bottom - outer.top, nullptr,
                        nullptr, GetModuleHandleW(nullptr), &d);
    if (!d.top)
        return;
    d.font = MakeFont(dpi, false);
    d.linkFont = MakeFont(dpi, true);
    for (std::size_t i = 0; i < d.layout.controls.size(); ++i) {
        const ControlLayout& c = d.layout.controls[i];
        const ControlStyle s = StyleOf(c);
        const std::wstring text =
            detail::Wide(c.kind == ControlKind::kEditBox ? WithLineBreaks(c.text, "\r\n") : c.text);
        HWND control = CreateWindowExW(
            s.exStyle, s.className, text.c_str(), s.style, ScaleToDpi(c.left, dpi),
            ScaleToDpi(c.top, dpi), ScaleToDpi(c.width, dpi), ScaleToDpi(c.height, dpi), d.top,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstControlId + static_cast<int>(i))),
            GetModuleHandleW(nullptr), nullptr);
        d.controls.push_back(control);
        if (!control)
            continue;
        SendMessageW(
            control, WM_SETFONT,
            reinterpret_cast<WPARAM>(c.kind == ControlKind::kHyperlink ? d.linkFont : d.font),
            FALSE);
        if (c.kind == ControlKind::kEditBox)
            SendMessageW(control, EM_SETLIMITTEXT, 0, 0);  // else it stops at 30,000 characters
        const ATOM atom = GlobalAddAtomW(detail::Wide(c.name).c_str());
        d.nameAtoms.push_back(atom);
        SetPropW(control, kNameProperty, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(atom)));
        SetWindowSubclass(control, &Impl::ControlProc, kSubclassId,
                          reinterpret_cast<DWORD_PTR>(&d));
    }
    detail::AddFilter(&d);
    d.filtering = true;
    d.life = Lifetime::kOpen;
    if (auto created = d.onCreated)
        created();
}

void Window::Show() {
    Impl& d = *impl_;
    if (!IsOpen(d.life))
        return;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame{};
    GetWindowRect(d.top, &frame);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowPos(d.top, nullptr, work.left + (work.right - work.left - width) / 2,
                 work.top + (work.bottom - work.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(d.top, SW_SHOWNORMAL);
    SetForegroundWindow(d.top);
    for (HWND control : d.controls) {
        if (control && (GetWindowLongW(control, GWL_STYLE) & WS_TABSTOP)) {
            SetFocus(control);
            break;
        }
    }
}

void Window::RunMessageLoop() {
    Impl& d = *impl_;
    MSG msg;
    while (IsOpen(d.life)) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {  // WM_QUIT: leave it for whoever posted it
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got < 0)
            break;
        detail::Dispatch(msg);
    }
    // Every handler has returned by now, so the windows can go.
    if (IsClosed(d.life))
        d.Free();
}

void Window::Destroy() {
    impl_->Destroy();
}

void Window::RunHoldingInput(const std::function<void()>& work,
                             const std::function<void()>& onDestroyed) {
    Impl& d = *impl_;
    if (!IsOpen(d.life)) {
        work();
        return;
    }
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ++d.holds;
    const std::function<void()> ended = [done] { SetEvent(done); };
    auto& worker = d.workers.Start(work, ended);
    while (IsOpen(d.life)) {
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(1, &done, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke != WAIT_OBJECT_0 + 1)
            break;  // the work is done (or the wait failed: then wait for it below)
        detail::DispatchPending();
    }
    if (!IsOpen(d.life) && !detail::HoldWorkers::Returned(worker))
        onDestroyed();
    detail::HoldWorkers::Finish(worker);
    CloseHandle(done);
    --d.holds;
    if (!IsOpen(d.life))
        d.workers.EndIdle();
    else if (d.holds == 0 && !d.held.empty())
        PostMessageW(d.top, kReplayNext, 0, 0);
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
