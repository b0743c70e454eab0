// The Win32 window's controls: their classes and styles, fonts, colours, names, and what each
// does on its own (Esc, the press on a link, the hand over a link).
#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>

#include "platform/window/WindowRules.h"
#include "platform/window/win32/Win32Text.h"
#include "platform/window/win32/Win32Window.h"

namespace qelvo::platform::window {

namespace {

// Each control carries its name (a global atom) in this property, so tools and tests can find
// it the way the Qt back-end's object names are found.
constexpr wchar_t kNameProperty[] = L"QelvoControlName";
constexpr UINT_PTR kSubclassId = 1;
constexpr COLORREF kLinkColour = RGB(0, 0, 255);
constexpr COLORREF kAlertColour = RGB(255, 0, 0);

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
        case ControlKind::kCheckBox:
            // Not BS_AUTOCHECKBOX: only SetChecked changes it.
            return {L"BUTTON", child | WS_TABSTOP | BS_CHECKBOX, 0};
        case ControlKind::kEditBox: {
            DWORD style = child | WS_TABSTOP | ES_LEFT;
            // Without ES_AUTOHSCROLL a multi-line box wraps at its width.
            style |= c.multiLine ? ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL : ES_AUTOHSCROLL;
            if (c.multiLine && c.verticalScrollBar)
                style |= WS_VSCROLL;
            if (c.readOnly)
                style |= ES_READONLY;
            if (c.digitsOnly && !c.multiLine)
                style |= ES_NUMBER;
            if (c.border == Border::kSingle)
                style |= WS_BORDER;
            return {L"EDIT", style, c.border == Border::kSunken ? DWORD{WS_EX_CLIENTEDGE} : 0};
        }
    }
    return {L"STATIC", child, 0};
}

LRESULT CALLBACK ControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR /*id*/,
                             DWORD_PTR data) {
    auto* d = reinterpret_cast<Window::Impl*>(data);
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
            if (i >= 0 &&
                d->layout.controls[static_cast<std::size_t>(i)].kind == ControlKind::kHyperlink) {
                SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
                return TRUE;
            }
            break;
        default:
            break;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

}  // namespace

void Window::Impl::MakeControls(int dpi) {
    font = MakeFont(dpi, false);
    linkFont = MakeFont(dpi, true);
    alerted.assign(layout.controls.size(), false);
    for (std::size_t i = 0; i < layout.controls.size(); ++i) {
        const ControlLayout& c = layout.controls[i];
        const ControlStyle s = StyleOf(c);
        const std::wstring text =
            detail::Wide(c.kind == ControlKind::kEditBox ? WithLineBreaks(c.text, "\r\n") : c.text);
        HWND control = CreateWindowExW(
            s.exStyle, s.className, text.c_str(), s.style, ScaleToDpi(c.left, dpi),
            ScaleToDpi(c.top, dpi), ScaleToDpi(c.width, dpi), ScaleToDpi(c.height, dpi), top,
            reinterpret_cast<HMENU>(
                static_cast<INT_PTR>(detail::kFirstControlId + static_cast<int>(i))),
            GetModuleHandleW(nullptr), nullptr);
        controls.push_back(control);
        if (!control)
            continue;
        SendMessageW(control, WM_SETFONT,
                     reinterpret_cast<WPARAM>(c.kind == ControlKind::kHyperlink ? linkFont : font),
                     FALSE);
        // Without a limit of ours it stops at 30,000 characters.
        if (c.kind == ControlKind::kEditBox)
            SendMessageW(control, EM_SETLIMITTEXT,
                         c.multiLine ? 0 : static_cast<WPARAM>(std::max(c.maxLength, 0)), 0);
        const ATOM atom = GlobalAddAtomW(detail::Wide(c.name).c_str());
        nameAtoms.push_back(atom);
        SetPropW(control, kNameProperty, reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(atom)));
        SetWindowSubclass(control, &ControlProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    }
}

void Window::Impl::FreeControls() {
    for (HWND control : controls) {
        RemoveWindowSubclass(control, &ControlProc, kSubclassId);
        RemovePropW(control, kNameProperty);
    }
    for (ATOM atom : nameAtoms)
        GlobalDeleteAtom(atom);
    nameAtoms.clear();
    controls.clear();
}

LRESULT Window::Impl::ColourFor(HDC dc, HWND control, UINT message) {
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
    if (alerted[static_cast<std::size_t>(i)])
        SetTextColor(dc, kAlertColour);
    else if (c.kind == ControlKind::kHyperlink)
        SetTextColor(dc, kLinkColour);
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

void Window::SetText(std::string_view controlName, std::string_view text) {
    if (HWND control = impl_->Control(controlName))
        SetWindowTextW(control, detail::Wide(WithLineBreaks(text, "\r\n")).c_str());
}

bool Window::Checked(std::string_view controlName) const {
    HWND control = impl_->Control(controlName);
    return control && SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Window::SetChecked(std::string_view controlName, bool checked) {
    if (HWND control = impl_->Control(controlName))
        SendMessageW(control, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Window::SetEnabled(std::string_view controlName, bool enabled) {
    if (HWND control = impl_->Control(controlName))
        EnableWindow(control, enabled ? TRUE : FALSE);
}

void Window::SetAlert(std::string_view controlName, std::string_view tip) {
    Impl& d = *impl_;
    HWND control = d.Control(controlName);
    if (!control)
        return;
    const bool alert = !tip.empty();
    d.alerted[static_cast<std::size_t>(d.Index(control))] = alert;
    // A themed check box draws its text in the theme's colour, whatever WM_CTLCOLORSTATIC says.
    SetWindowTheme(control, alert ? L"" : nullptr, alert ? L"" : nullptr);
    InvalidateRect(control, nullptr, TRUE);
    if (!d.tips && alert)
        d.tips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, d.top,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!d.tips)
        return;
    std::wstring text = detail::Wide(tip);
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = d.top;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text.data();
    SendMessageW(d.tips, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (alert)
        SendMessageW(d.tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace qelvo::platform::window
