#pragma once
// Private to this layer: what the window of every back-end holds alike (its layout, its life
// and its handlers), so that the members of Window that touch only these are written once
// (WindowCore.cpp).

#include <functional>
#include <map>
#include <string>

#include "platform/window/Window.h"
#include "platform/window/WindowRules.h"

namespace qelvo::platform::window::detail {

struct WindowCore {
    using HandlerMap = std::map<std::string, std::function<void()>, std::less<>>;

    WindowLayout layout;
    Lifetime life = Lifetime::kNotCreated;
    std::function<void()> onCreated;
    HandlerMap clicks;
    HandlerMap presses;
    Window* modal = nullptr;  ///< the dialog running over this window (Window::RunModal)

    /// Runs the named handler while the window is open. A copy runs: the handler may destroy
    /// the window, which drops them all.
    void Fire(const HandlerMap& handlers, const std::string& name) const;
    /// Marks an open window destroyed and drops its handlers; false when it was not open.
    bool MarkDestroyed();
};

}  // namespace qelvo::platform::window::detail
