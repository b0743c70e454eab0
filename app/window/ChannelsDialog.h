#pragma once
// The push channels from the daily-run dialog, a small modal dialog over it: the list (keys
// masked), a pasted URL added, one removed by its number, and a test message through each with
// how each ended. Every change is kept at once; Close, Esc and the close box just close.

#include "platform/window/WindowLayout.h"

namespace qelvo::platform::window {
class Window;
}

namespace qelvo::app {

/// The dialog's controls (UTF-8 here, GBK on the controls), for the tests.
namespace channelControls {
inline constexpr const char8_t* kList = u8"编辑框_渠道";
inline constexpr const char8_t* kUrl = u8"编辑框_URL";
inline constexpr const char8_t* kAdd = u8"按钮_添加";
inline constexpr const char8_t* kNumber = u8"编辑框_编号";
inline constexpr const char8_t* kRemove = u8"按钮_删除";
inline constexpr const char8_t* kTest = u8"按钮_测试";
inline constexpr const char8_t* kResult = u8"编辑框_结果";
inline constexpr const char8_t* kClose = u8"按钮_关闭";
}  // namespace channelControls

/// Shows the dialog over `owner` until it is closed.
void RunChannelsDialog(platform::window::Window& owner);

}  // namespace qelvo::app
