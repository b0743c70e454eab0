#include <windows.h>
// after windows.h, which it needs
#include <commctrl.h>

#include <map>
#include <vector>

#include "platform/codepage/WideWin32.h"
#include "platform/window/Wait.h"
#include "tests/platform/window/Driver.h"

namespace qelvo::platform::window::driver {

namespace {

std::wstring W(std::string_view utf8) {
    return codepage::Wide(utf8);
}

std::wstring W(std::u8string_view utf8) {
    return W(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

std::wstring TextOf(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    text.resize(
        static_cast<std::size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    return name;
}

// The layer's windows on this thread: the shown one first, else the first found.
HWND Top() {
    struct Search {
        HWND shown = nullptr, any = nullptr;
    } search;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (ClassOf(hwnd) != L"QelvoWindow" || GetWindow(hwnd, GW_OWNER))
                return TRUE;
            if (!s->any)
                s->any = hwnd;
            if (IsWindowVisible(hwnd)) {
                s->shown = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.shown ? search.shown : search.any;
}

HWND FindIn(HWND top, std::u8string_view name);

// The dialog of ours shown over the program's window, if any.
HWND Dialog() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM data) -> BOOL {
            if (ClassOf(hwnd) != L"QelvoWindow" || !GetWindow(hwnd, GW_OWNER) ||
                !IsWindowVisible(hwnd))
                return TRUE;
            *reinterpret_cast<HWND*>(data) = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// In the window, else in any dialog of ours shown (a dialog may open another over it).
HWND Find(std::u8string_view name) {
    if (HWND found = FindIn(Top(), name))
        return found;
    struct Search {
        std::u8string_view name;
        HWND found = nullptr;
    } search{name};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            if (ClassOf(hwnd) != L"QelvoWindow" || !GetWindow(hwnd, GW_OWNER) ||
                !IsWindowVisible(hwnd))
                return TRUE;
            s->found = FindIn(hwnd, s->name);
            return s->found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindIn(HWND top, std::u8string_view name) {
    if (!top)
        return nullptr;
    struct Search {
        std::wstring name;
        HWND found = nullptr;
    } search{W(name)};
    EnumChildWindows(
        top,
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            const auto atom =
                static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(GetPropW(hwnd, L"QelvoControlName")));
            wchar_t name[256] = {};
            if (atom && GlobalGetAtomNameW(atom, name, 256) && s->name == name) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

std::map<UINT_PTR, std::function<void()>>& Timers() {
    static std::map<UINT_PTR, std::function<void()>> timers;
    return timers;
}

void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    auto it = Timers().find(id);
    if (it == Timers().end())
        return;
    auto action = std::move(it->second);
    Timers().erase(it);
    action();
}

LPARAM Centre(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return MAKELPARAM(r.right / 2, r.bottom / 2);
}

}  // namespace

Kind KindOf(std::u8string_view name) {
    HWND hwnd = Find(name);
    if (!hwnd)
        return Kind::kNone;
    const std::wstring type = ClassOf(hwnd);
    if (_wcsicmp(type.c_str(), L"Button") == 0)
        return (GetWindowLongW(hwnd, GWL_STYLE) & BS_TYPEMASK) == BS_CHECKBOX ? Kind::kCheckBox
                                                                              : Kind::kButton;
    if (_wcsicmp(type.c_str(), L"Edit") == 0)
        return Kind::kEditBox;
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)), sizeof(font), &font);
    return font.lfUnderline ? Kind::kHyperlink : Kind::kLabel;
}

Place PlaceOf(std::u8string_view name) {
    HWND hwnd = Find(name);
    if (!hwnd)
        return {};
    RECT r{};
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::string TextOf(std::u8string_view name) {
    HWND hwnd = Find(name);
    return hwnd ? WithoutCr(codepage::Utf8(TextOf(hwnd))) : std::string();
}

bool HasVerticalScrollBar(std::u8string_view name) {
    HWND hwnd = Find(name);
    const LONG style = hwnd ? GetWindowLongW(hwnd, GWL_STYLE) : 0;
    return (style & WS_VSCROLL) && !(style & WS_HSCROLL);
}

bool ScrolledToEnd(std::u8string_view name) {
    HWND hwnd = Find(name);
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    if (!hwnd || !GetScrollInfo(hwnd, SB_VERT, &info))
        return false;
    return info.nPos + static_cast<int>(info.nPage) > info.nMax;
}

bool CaretAtEnd(std::u8string_view name) {
    HWND hwnd = Find(name);
    DWORD start = 0, end = 0;
    if (!hwnd)
        return false;
    SendMessageW(hwnd, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const auto length = static_cast<DWORD>(GetWindowTextLengthW(hwnd));
    return start == length && end == length;
}

bool Checked(std::u8string_view name) {
    HWND hwnd = Find(name);
    return hwnd && SendMessageW(hwnd, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

bool Enabled(std::u8string_view name) {
    HWND hwnd = Find(name);
    return hwnd && IsWindowEnabled(hwnd);
}

Alert AlertOf(std::u8string_view name) {
    HWND hwnd = Find(name);
    if (!hwnd)
        return {};
    Alert alert;
    // The colour the window gives the control to draw its text with.
    HDC dc = CreateCompatibleDC(nullptr);
    SetTextColor(dc, RGB(0, 0, 0));
    SendMessageW(GetParent(hwnd), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(hwnd));
    alert.red = GetTextColor(dc) == RGB(255, 0, 0);
    DeleteDC(dc);
    struct Tips {
        HWND owner, control;
        std::wstring text;
    } tips{GetParent(hwnd), hwnd, {}};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND tip, LPARAM data) -> BOOL {
            if (_wcsicmp(ClassOf(tip).c_str(), L"tooltips_class32") != 0)
                return TRUE;
            auto* t = reinterpret_cast<Tips*>(data);
            wchar_t buffer[1024] = {};
            TOOLINFOW tool{};
            tool.cbSize = sizeof(tool);
            tool.hwnd = t->owner;
            tool.uId = reinterpret_cast<UINT_PTR>(t->control);
            tool.lpszText = buffer;
            SendMessageW(tip, TTM_GETTEXTW, 1024, reinterpret_cast<LPARAM>(&tool));
            t->text = buffer;
            return t->text.empty();
        },
        reinterpret_cast<LPARAM>(&tips));
    alert.tip = codepage::Utf8(tips.text);
    return alert;
}

namespace {
void Describe(HWND top, HWND centreOn, Frame* frame) {
    frame->title = codepage::Utf8(TextOf(top));
    RECT client{};
    GetClientRect(top, &client);
    frame->clientWidth = client.right;
    frame->clientHeight = client.bottom;
    const LONG style = GetWindowLongW(top, GWL_STYLE);
    frame->resizable = style & WS_THICKFRAME;
    frame->minimizeBox = style & WS_MINIMIZEBOX;
    frame->maximizeBox = style & WS_MAXIMIZEBOX;
    RECT outer{}, around{};
    GetWindowRect(top, &outer);
    if (centreOn)
        GetWindowRect(centreOn, &around);
    else
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &around, 0);
    frame->offCentre = std::abs((outer.left + outer.right) - (around.left + around.right)) / 2 +
                       std::abs((outer.top + outer.bottom) - (around.top + around.bottom)) / 2;
}
}  // namespace

bool HasFocus(std::u8string_view name) {
    HWND hwnd = Find(name);
    return hwnd && GetFocus() == hwnd;
}

bool DialogShown(Frame* frame) {
    HWND dialog = Dialog();
    if (!dialog)
        return false;
    if (frame)
        Describe(dialog, GetWindow(dialog, GW_OWNER), frame);
    return true;
}

bool Shown(Frame* frame) {
    HWND top = Top();
    if (!top || !IsWindowVisible(top))
        return false;
    if (frame)
        Describe(top, nullptr, frame);
    return true;
}

// Input goes through the thread's queue, as the system's does, so the layer's loops see it
// (and a request holds it); then the queue is processed.
struct Input {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
void Put(HWND hwnd, std::initializer_list<Input> input) {
    // The system sends no input to a disabled control, nor to a window a modal dialog has
    // disabled.
    if (!hwnd || !IsWindowEnabled(hwnd) || !IsWindowEnabled(GetAncestor(hwnd, GA_ROOT)))
        return;
    for (const Input& i : input)
        PostMessageW(hwnd, i.message, i.wParam, i.lParam);
    ProcessPendingEvents();
}

void Click(std::u8string_view name) {
    HWND hwnd = Find(name);
    Put(hwnd, {{WM_LBUTTONDOWN, MK_LBUTTON, Centre(hwnd)}, {WM_LBUTTONUP, 0, Centre(hwnd)}});
}

void PressRight(std::u8string_view name) {
    HWND hwnd = Find(name);
    Put(hwnd, {{WM_RBUTTONDOWN, MK_RBUTTON, Centre(hwnd)}, {WM_RBUTTONUP, 0, Centre(hwnd)}});
}

void PressEscape(std::u8string_view name) {
    Put(Find(name), {{WM_KEYDOWN, VK_ESCAPE, 1}, {WM_KEYUP, VK_ESCAPE, LPARAM{0xC0000001}}});
}

void PressEnter(std::u8string_view name) {
    Put(Find(name), {{WM_KEYDOWN, VK_RETURN, 1},
                     {WM_CHAR, L'\r', 1},
                     {WM_KEYUP, VK_RETURN, LPARAM{0xC0000001}}});
}

void PressSpace(std::u8string_view name) {
    HWND hwnd = Find(name);
    SetFocus(hwnd);
    Put(hwnd,
        {{WM_KEYDOWN, VK_SPACE, 1}, {WM_CHAR, L' ', 1}, {WM_KEYUP, VK_SPACE, LPARAM{0xC0000001}}});
}

void Type(std::u8string_view name, std::string_view utf8) {
    HWND hwnd = Find(name);
    SetFocus(hwnd);
    const LPARAM end = GetWindowTextLengthW(hwnd);
    SendMessageW(hwnd, EM_SETSEL, static_cast<WPARAM>(end), end);
    for (wchar_t c : W(utf8))
        PostMessageW(hwnd, WM_CHAR, c == L'\n' ? L'\r' : c, 1);
    ProcessPendingEvents();
}

void SetText(std::u8string_view name, std::string_view utf8) {
    std::wstring text;
    for (wchar_t c : W(utf8)) {
        if (c == L'\n')
            text += L'\r';
        text += c;
    }
    SetWindowTextW(Find(name), text.c_str());
}

void CloseBox() {
    Put(Top(), {{WM_SYSCOMMAND, SC_CLOSE, 0}});
}

MessageBoxSeen DismissMessageBox() {
    HWND box = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM data) -> BOOL {
            if (ClassOf(hwnd) != L"#32770" || !IsWindowVisible(hwnd))
                return TRUE;
            *reinterpret_cast<HWND*>(data) = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&box));
    if (!box)
        return {};
    MessageBoxSeen seen;
    seen.caption = codepage::Utf8(TextOf(box));
    struct Children {
        std::wstring text;
        int buttons = 0;
        bool icon = false;
    } children;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM data) -> BOOL {
            auto* c = reinterpret_cast<Children*>(data);
            const std::wstring type = ClassOf(child);
            if (_wcsicmp(type.c_str(), L"Button") == 0 && IsWindowVisible(child))
                ++c->buttons;
            else if (_wcsicmp(type.c_str(), L"Static") == 0 &&
                     (GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                c->icon =
                    c->icon || (IsWindowVisible(child) && SendMessageW(child, STM_GETICON, 0, 0));
            else if (_wcsicmp(type.c_str(), L"Static") == 0 && c->text.empty())
                c->text = TextOf(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&children));
    seen.text = codepage::Utf8(children.text);
    seen.buttons = children.buttons;
    seen.icon = children.icon;
    seen.okButton = GetDlgItem(box, IDOK) != nullptr;
    seen.owned = GetWindow(box, GW_OWNER) != nullptr;
    // Task-modal: every other window of the thread is disabled while the box is up.
    struct Others {
        HWND box;
        bool allDisabled = true;
        int count = 0;
    } others{box};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* o = reinterpret_cast<Others*>(data);
            if (hwnd != o->box && IsWindowVisible(hwnd)) {
                ++o->count;
                o->allDisabled = o->allDisabled && !IsWindowEnabled(hwnd);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&others));
    seen.blocksTheProgram = others.count > 0 && others.allDisabled;
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return seen;
}

double ThreadCpuSeconds() {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0;
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 1e7;
}

int After(int ms, std::function<void()> action) {
    const UINT_PTR id = SetTimer(nullptr, 0, static_cast<UINT>(ms), &OnTimer);
    Timers()[id] = std::move(action);
    return static_cast<int>(id);
}

bool Cancel(int id) {
    KillTimer(nullptr, static_cast<UINT_PTR>(id));
    return Timers().erase(static_cast<UINT_PTR>(id)) > 0;
}

namespace {
// The system menu's items as (id, text).
std::vector<std::pair<UINT, std::string>> MenuItems() {
    std::vector<std::pair<UINT, std::string>> items;
    HWND top = Top();
    HMENU menu = top ? GetSystemMenu(top, FALSE) : nullptr;
    for (int i = 0; menu && i < GetMenuItemCount(menu); ++i) {
        wchar_t text[256] = {};
        if (GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION) > 0)
            items.emplace_back(GetMenuItemID(menu, i), codepage::Utf8(text));
    }
    return items;
}
}  // namespace

std::vector<std::string> SystemMenu() {
    std::vector<std::string> texts;
    for (const auto& [id, text] : MenuItems())
        texts.push_back(text);
    return texts;
}

void ChooseFromSystemMenu(std::string_view utf8) {
    for (const auto& [id, text] : MenuItems())
        if (text == utf8)
            Put(Top(), {{WM_SYSCOMMAND, id, 0}});
}

}  // namespace qelvo::platform::window::driver
