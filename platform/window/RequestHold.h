#pragma once
// Private to this layer: Window::RunHoldingInput's sequence, written once over what each
// back-end does differently (how input is held and given back, how the window thread sleeps
// until the request's end).

#include <functional>

#include "platform/window/HoldWorkers.h"
#include "platform/window/WindowCore.h"

namespace qelvo::platform::window::detail {

/// One request's hold, as a back-end carries it out.
class RequestHold {
  public:
    /// From here on input other than the ways out of the window is held.
    virtual void Hold() = 0;
    /// Called on the worker thread once the work has returned: ends WaitForEnd.
    virtual void Wake() = 0;
    /// Runs the window's events until Wake was called or the window is destroyed.
    virtual void WaitForEnd() = 0;
    /// The window is still open after the request: the held input acts, in order.
    virtual void Release() = 0;

  protected:
    ~RequestHold() = default;
};

/// Runs `work` on a worker while `hold` keeps the window live (Window.h: RunHoldingInput);
/// while the window is not open, runs it here.
void RunHolding(WindowCore& core, HoldWorkers& workers, RequestHold& hold,
                const std::function<void()>& work, const std::function<void()>& onDestroyed);

}  // namespace qelvo::platform::window::detail
