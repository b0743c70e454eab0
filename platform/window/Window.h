#pragma once
// One fixed-size top-level window with simple controls, its events and its message loop.
//
// Every text that crosses this interface is GBK (code page 936) bytes; a character GBK lacks
// becomes "?" on the way out. Line breaks read from an edit box are CR LF. Control names are
// GBK too and become the controls' object names, so tests can find them.
//
// Handlers run on the window thread, one at a time, unless a handler processes events itself
// (Wait.h): then other handlers may run inside it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/window/WindowLayout.h"

namespace qelvo::platform::window {

namespace detail {
struct WindowCore;
}

class Window {
  public:
    explicit Window(WindowLayout layout);
    /// Frees the window and its controls (destroying it first if that has not happened).
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    /// Handlers; register them before Create. A control name that does not exist is ignored.
    void SetCreatedHandler(std::function<void()> handler);
    void SetClickHandler(std::string_view controlName, std::function<void()> handler);
    /// Left mouse button pressed on the control.
    void SetMousePressHandler(std::string_view controlName, std::function<void()> handler);

    /// Builds the window and its controls (not shown yet), then runs the created handler.
    /// A second call does nothing.
    void Create();
    /// Shows the window centred on the primary screen and gives it the focus.
    void Show();
    /// Runs the window's events until the window is destroyed; returns at once when it never
    /// was created or is gone already.
    void RunMessageLoop();
    /// Creates the window as a dialog of `owner` (no minimize box, no taskbar entry), shows it
    /// centred on `owner` and runs its events until it is destroyed or `owner` is. Meanwhile
    /// `owner` takes no input; afterwards it has the focus back where it was. A second call, or
    /// one for a window already created, does nothing.
    void RunModal(Window& owner);
    /// Runs `action` here once the events waiting now (the first paint after Show) are handled;
    /// dropped when the window is destroyed first.
    void Defer(std::function<void()> action);
    /// Destroys the window: it disappears, no handler runs any more, the message loop ends.
    /// The close box and (with closeOnEscape) the Esc key do the same. Safe inside a handler.
    void Destroy();
    /// True from Create until the window is destroyed.
    [[nodiscard]] bool Exists() const;
    /// True once a created window has been destroyed (WindowRules.h: IsClosed).
    [[nodiscard]] bool Closed() const;

    /// Runs `work` on a worker thread and returns once it has returned; while the window does
    /// not exist, runs it here. Meanwhile this thread sleeps in the event loop: the window
    /// repaints and moves, and the ways out (close box, Esc with closeOnEscape, a click on the
    /// exit button) destroy it at once; `onDestroyed` then runs here and must make `work`
    /// return soon. Every other input is held and posted again, in order, after `work`
    /// returned (dropped when the window is gone), so no other click or key handler runs
    /// inside this call; timers and paint events do.
    void RunHoldingInput(const std::function<void()>& work,
                         const std::function<void()>& onDestroyed);

    /// The whole current text of a control (GBK, line breaks as CR LF); empty when the control
    /// is empty, unknown or the window does not exist.
    [[nodiscard]] std::string ReadText(std::string_view controlName) const;
    /// Appends GBK text at the end of an edit box and scrolls the end into view; the caret
    /// moves to the end, text already in the box (typed by the user too) stays. CR LF and
    /// lone CR or LF each make one line break. No effect on other controls or a gone window.
    void AppendText(std::string_view controlName, std::string_view text);

    /// The back-end's state; opaque outside it (a back-end's files share it).
    struct Impl;

    /// Replaces the whole text of a control (GBK; line breaks in edit boxes as for AppendText).
    void SetText(std::string_view controlName, std::string_view text);
    /// A check box's state; false for anything else.
    [[nodiscard]] bool Checked(std::string_view controlName) const;
    void SetChecked(std::string_view controlName, bool checked);
    /// A disabled control takes no input and looks greyed.
    void SetEnabled(std::string_view controlName, bool enabled);
    /// Marks a control as needing the person: its text turns red and `tip` (GBK) shows when the
    /// pointer rests on it. An empty `tip` takes the mark away.
    void SetAlert(std::string_view controlName, std::string_view tip);

  private:
    std::unique_ptr<Impl> impl_;
    // The back-end's Impl, seen as what every back-end holds alike (WindowCore.h).
    [[nodiscard]] detail::WindowCore& Core() const;
};

}  // namespace qelvo::platform::window
