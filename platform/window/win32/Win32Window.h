#pragma once
// Private to the Win32 back-end: the window's state, shared by its files (Win32Window.cpp:
// life and loops, Win32Controls.cpp: the controls, Win32InputHold.cpp: the request's hold).

#include <windows.h>

#include <deque>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/window/HoldWorkers.h"
#include "platform/window/Window.h"
#include "platform/window/WindowCore.h"
#include "platform/window/win32/Win32Messages.h"

namespace qelvo::platform::window {

namespace detail {
inline constexpr UINT kReplayNext = WM_APP + 1;  // replays the next held input message
inline constexpr UINT kDeferred = WM_APP + 2;    // runs the next deferred action
inline constexpr UINT kSystemMenuItem = 0x0100;  // the layout's item in the system menu

/// Input held during a request, and whether its characters were made when it came.
struct HeldInput {
    MSG msg;
    bool translated = false;
};
inline constexpr int kFirstControlId = 100;  // below are IDOK, IDCANCEL and the like
}  // namespace detail

struct Window::Impl : detail::WindowCore, detail::MessageFilter {
    HWND top = nullptr;
    std::vector<HWND> controls;  // in layout order; control i has the id kFirstControlId + i
    std::vector<ATOM> nameAtoms;
    HFONT font = nullptr;
    HFONT linkFont = nullptr;
    HWND ownerTop = nullptr;    // a dialog's owner (RunModal)
    HWND tips = nullptr;        // the tooltip window, once a control has a tip
    std::vector<bool> alerted;  // per control: marked by SetAlert
    std::deque<std::function<void()>> deferred;
    int holds = 0;                       // RunHoldingInput calls running (they may nest)
    std::deque<detail::HeldInput> held;  // input held during a request, in arrival order
    HWND lastFocus = nullptr;            // the focus when the window was last deactivated
    bool filtering = false;
    detail::HoldWorkers workers;

    ~Impl() { Free(); }

    [[nodiscard]] int Index(HWND control) const;
    [[nodiscard]] HWND Control(std::string_view name) const;
    [[nodiscard]] bool Ours(HWND hwnd) const {
        return top && hwnd && (hwnd == top || IsChild(top, hwnd));
    }

    /// Runs the window's messages until it is destroyed or a WM_QUIT comes.
    void Loop();
    void Destroy();
    void Free();

    // Win32Controls.cpp
    /// Makes the layout's controls in `top`, for a screen of `dpi`.
    void MakeControls(int dpi);
    void FreeControls();
    LRESULT ColourFor(HDC dc, HWND control, UINT message);

    // Win32InputHold.cpp
    /// Every loop of this layer shows each message here first.
    bool Take(MSG& msg) override;
    void BoxClosed() override;
    void ReplayNext();
};

}  // namespace qelvo::platform::window
