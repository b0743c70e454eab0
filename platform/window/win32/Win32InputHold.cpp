// Window::RunHoldingInput on Win32: every loop of this layer shows each message to the window
// first (Win32Messages.h), which keeps the input of a request's time in a queue of its own and
// replays it afterwards, one message at a time.
#include "platform/window/RequestHold.h"
#include "platform/window/WindowRules.h"
#include "platform/window/win32/Win32Window.h"

namespace qelvo::platform::window {

namespace {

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

// Sleeps on an event the worker sets, handing the window's messages to the loop's filters.
class Win32Hold final : public detail::RequestHold {
  public:
    explicit Win32Hold(Window::Impl& window) : window_(window) {}
    ~Win32Hold() {
        if (done_)
            CloseHandle(done_);
        if (holding_)
            --window_.holds;
    }
    Win32Hold(const Win32Hold&) = delete;
    Win32Hold& operator=(const Win32Hold&) = delete;

    void Hold() override {
        done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ++window_.holds;
        holding_ = true;
    }

    void Wake() override { SetEvent(done_); }

    void WaitForEnd() override {
        while (IsOpen(window_.life)) {
            const DWORD woke =
                MsgWaitForMultipleObjectsEx(1, &done_, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            if (woke != WAIT_OBJECT_0 + 1)
                return;  // the work is done (or the wait failed: then it is waited for)
            detail::DispatchPending();
        }
    }

    void Release() override {
        --window_.holds;
        holding_ = false;
        if (window_.holds == 0 && !window_.held.empty())
            PostMessageW(window_.top, detail::kReplayNext, 0, 0);
    }

  private:
    Window::Impl& window_;
    HANDLE done_ = nullptr;
    bool holding_ = false;
};

}  // namespace

bool Window::Impl::Take(MSG& msg) {
    if (!IsOpen(life) || !Ours(msg.hwnd))
        return false;
    if (holds > 0 && IsInput(msg.message)) {
        const bool escape = IsKey(msg.message) && !IsSystemKey(msg.message) &&
                            (msg.message == WM_CHAR ? msg.wParam == 0x1B : msg.wParam == VK_ESCAPE);
        const HWND exitButton = layout.exitButton.empty() ? nullptr : Control(layout.exitButton);
        const InputEvent input{.escapeKey = escape,
                               .onExitButton = msg.hwnd == exitButton,
                               .onFrame = IsSystemKey(msg.message)};
        if (!ActsDuringRequest(input, layout.closeOnEscape)) {
            // Its characters are made now, with the keys held down now (Shift, AltGr, a dead
            // key), and come behind it to be held too. Tab stays a key for the dialog manager.
            const bool translate = msg.message == WM_KEYDOWN && msg.wParam != VK_TAB;
            if (translate)
                TranslateMessage(&msg);
            held.push_back({msg, translate});
            return true;
        }
        return false;
    }
    // Tab moves between buttons; an edit box that wants the key (a multi-line one) gets
    // it. Enter presses the default button only, and never where a box takes it as text.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB)
        return IsDialogMessageW(top, &msg) != FALSE;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN && !layout.defaultButton.empty()) {
        const int focus = Index(GetFocus());
        const bool takesEnter = focus >= 0 &&
                                layout.controls[static_cast<std::size_t>(focus)].multiLine &&
                                !layout.controls[static_cast<std::size_t>(focus)].readOnly;
        if (HWND button = Control(layout.defaultButton); button && !takesEnter) {
            SendMessageW(button, BM_CLICK, 0, 0);
            return true;
        }
    }
    if (msg.message == WM_CHAR && msg.wParam == L'\r' && !layout.defaultButton.empty())
        return Index(msg.hwnd) >= 0 &&
               !layout.controls[static_cast<std::size_t>(Index(msg.hwnd))].multiLine;
    return false;
}

// Held input goes out one message at a time, each through the loop's filters, so a request
// started by a replayed click holds the rest again. Each message goes where it went when it
// came (keys: the control that had the focus then), as the Qt back-end has it.
void Window::Impl::ReplayNext() {
    // Never into a message box's loop: a replayed click would act behind the box.
    if (holds > 0 || held.empty() || !IsOpen(life) || detail::InSystemBox())
        return;
    detail::HeldInput input = held.front();
    held.pop_front();
    if (Ours(input.msg.hwnd))
        detail::Dispatch(input.msg, !input.translated);
    if (!held.empty() && IsOpen(life))
        PostMessageW(top, detail::kReplayNext, 0, 0);
}

void Window::Impl::BoxClosed() {
    if (holds == 0 && !held.empty() && IsOpen(life))
        PostMessageW(top, detail::kReplayNext, 0, 0);
}

void Window::RunHoldingInput(const std::function<void()>& work,
                             const std::function<void()>& onDestroyed) {
    Win32Hold hold(*impl_);
    detail::RunHolding(*impl_, impl_->workers, hold, work, onDestroyed);
}

}  // namespace qelvo::platform::window
