#pragma once
// Private to the Win32 back-end: every loop of this layer (the message loop, the request's
// wait, the pause, the processing of pending events) hands each message to the live windows
// first, so that Esc, held input and dialog navigation behave the same in all of them.

#include <windows.h>

namespace qelvo::platform::window::detail {

/// A live window's look at each message before it is dispatched.
class MessageFilter {
  public:
    /// True when the message was taken (held, or acted on) and must not be dispatched.
    virtual bool Take(MSG& msg) = 0;
    /// A box with a loop of the system's own has closed (SystemBox): held input may go on.
    virtual void BoxClosed() = 0;

  protected:
    ~MessageFilter() = default;
};

void AddFilter(MessageFilter* filter);
void RemoveFilter(MessageFilter* filter);

/// Hands `msg` to the filters, then (unless one took it) translates it, when `translate`, and
/// dispatches it.
void Dispatch(MSG& msg, bool translate = true);
/// Dispatches every message waiting in the thread's queue, then returns. A WM_QUIT found there
/// ends it and is kept (QuitPending): posted again at once, it would wake every wait for ever.
void DispatchPending();

/// A WM_QUIT was taken from the queue and not yet handed on: the message loops end.
[[nodiscard]] bool QuitPending();
/// Marks a WM_QUIT taken from the queue by GetMessage.
void KeepQuit(int exitCode);

/// A message loop of this layer (Window::RunMessageLoop, Window::RunModal) while it runs. The
/// outermost one, ending, posts a kept WM_QUIT again for whoever posted it.
class LoopScope {
  public:
    LoopScope();
    ~LoopScope();
    LoopScope(const LoopScope&) = delete;
    LoopScope& operator=(const LoopScope&) = delete;
};

/// A box that runs a loop of the system's own (MessageBoxW, ShellExecuteW's hand-off) while it
/// is up: held input is not replayed into that loop, only after the box.
class SystemBox {
  public:
    SystemBox();
    ~SystemBox();
    SystemBox(const SystemBox&) = delete;
    SystemBox& operator=(const SystemBox&) = delete;
};
[[nodiscard]] bool InSystemBox();

}  // namespace qelvo::platform::window::detail
