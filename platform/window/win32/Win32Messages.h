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

  protected:
    ~MessageFilter() = default;
};

void AddFilter(MessageFilter* filter);
void RemoveFilter(MessageFilter* filter);

/// Hands `msg` to the filters, then translates and dispatches it unless one took it.
void Dispatch(MSG& msg);
/// Dispatches every message waiting in the thread's queue, then returns. A WM_QUIT found there
/// is posted again for the outermost loop.
void DispatchPending();

}  // namespace qelvo::platform::window::detail
