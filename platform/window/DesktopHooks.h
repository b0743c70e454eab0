#pragma once
// Private to this layer: the test hooks of Desktop.h and the message box's default caption,
// shared by the back-ends.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qelvo::platform::window::detail {

/// The caption the message box shows (GBK): `caption`, or "信息：" when absent.
[[nodiscard]] std::string MessageBoxCaption(std::optional<std::string_view> caption);

/// The hooks set through Desktop.h's testing functions; empty when none is set.
[[nodiscard]] const std::function<void(const std::string&, const std::string&)>& MessageBoxHook();
[[nodiscard]] const std::function<void(const std::string&)>& BrowserHook();

}  // namespace qelvo::platform::window::detail
