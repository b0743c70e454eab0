#include "platform/window/WindowCore.h"

#include <utility>

namespace qelvo::platform::window {

namespace detail {

void WindowCore::Fire(const HandlerMap& handlers, const std::string& name) const {
    if (!IsOpen(life))
        return;
    if (auto it = handlers.find(name); it != handlers.end()) {
        auto handler = it->second;
        handler();
    }
}

bool WindowCore::MarkDestroyed() {
    if (!IsOpen(life))
        return false;
    life = Lifetime::kDestroyed;
    clicks.clear();
    presses.clear();
    onCreated = nullptr;
    return true;
}

}  // namespace detail

void Window::SetCreatedHandler(std::function<void()> handler) {
    Core().onCreated = std::move(handler);
}

void Window::SetClickHandler(std::string_view controlName, std::function<void()> handler) {
    Core().clicks[std::string(controlName)] = std::move(handler);
}

void Window::SetMousePressHandler(std::string_view controlName, std::function<void()> handler) {
    Core().presses[std::string(controlName)] = std::move(handler);
}

bool Window::Exists() const {
    return IsOpen(Core().life);
}

bool Window::Closed() const {
    return IsClosed(Core().life);
}

}  // namespace qelvo::platform::window
