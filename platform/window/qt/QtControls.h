#pragma once
// Private to the Qt back-end: the widgets a layout's controls become.

#include <QWidget>

#include <functional>

#include "platform/window/Window.h"

namespace qelvo::platform::window::detail {

/// The widget for `layout`, placed in `parent`, with its name, text, colours and font.
QWidget* MakeControl(const ControlLayout& layout, QWidget* parent);

/// Calls `onPress` when the left mouse button is pressed on `control`; the press goes on.
void WatchPresses(QWidget* control, std::function<void()> onPress);

}  // namespace qelvo::platform::window::detail
