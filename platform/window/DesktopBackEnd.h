#pragma once
// Private to this layer: what each back-end does for Desktop.h once the shared part
// (Desktop.cpp: the test hooks, the default caption, the address check) has let a call through.

#include <string_view>

namespace qelvo::platform::window::detail {

/// Shows the modal box (GBK texts) and returns when it is dismissed.
void ShowBox(std::string_view text, std::string_view caption);
/// Hands an address IsBrowserAddress accepted (GBK) to the default browser.
void OpenAddress(std::string_view address);

}  // namespace qelvo::platform::window::detail
