// A window as a modal dialog of another, and work deferred past the events waiting now.
#include <utility>

#include "platform/window/win32/Win32Window.h"

namespace qelvo::platform::window {

void Window::RunModal(Window& owner) {
    Impl& d = *impl_;
    Impl& o = *owner.impl_;
    if (d.life != Lifetime::kNotCreated || !IsOpen(o.life))
        return;
    d.ownerTop = o.top;
    Create();
    if (!IsOpen(d.life))
        return;
    HWND focus = GetFocus();
    if (!o.Ours(focus))
        focus = nullptr;
    // The owner takes no input while the dialog is up, as the system's own dialogs have it.
    EnableWindow(o.top, FALSE);
    Show();
    Window* const outer = std::exchange(o.modal, this);  // the owner's end ends this dialog
    d.Loop();
    o.modal = outer;
    Destroy();
    d.Free();
    if (IsOpen(o.life)) {
        EnableWindow(o.top, TRUE);
        SetActiveWindow(o.top);
        if (focus)
            SetFocus(focus);
    }
}

void Window::Defer(std::function<void()> action) {
    Impl& d = *impl_;
    if (!IsOpen(d.life))
        return;
    d.deferred.push_back(std::move(action));
    PostMessageW(d.top, detail::kDeferred, 0, 0);
}

}  // namespace qelvo::platform::window
