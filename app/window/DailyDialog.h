#pragma once
// The daily run's settings, a small modal dialog over 窗口: on or off, the time, which cookie
// is stored (the box's, or Firefox's read afresh by every run), where it is kept, the next run, the
// last runs and when the stored cookie ends. OK applies through DailyRuns (a refusal is told in a
// message box and the dialog stays); Cancel, Esc and the close box change nothing. 推送渠道…
// opens the push channels' dialog (ChannelsDialog.h).

#include <optional>
#include <string>

#include "app/daily/DailyRuns.h"
#include "text/Text.h"

namespace qelvo::platform::window {
class Window;
}

namespace qelvo::app {

/// The dialog's controls (UTF-8 here, GBK on the controls), for the tests.
namespace dailyControls {
inline constexpr const char8_t* kOn = u8"复选框_每日";
inline constexpr const char8_t* kHour = u8"编辑框_时";
inline constexpr const char8_t* kMinute = u8"编辑框_分";
inline constexpr const char8_t* kCookie = u8"标签_cookie";
inline constexpr const char8_t* kStore = u8"复选框_保存";
inline constexpr const char8_t* kFirefox = u8"按钮_Firefox";
inline constexpr const char8_t* kPlace = u8"标签_位置";
inline constexpr const char8_t* kEnds = u8"标签_到期";
inline constexpr const char8_t* kNext = u8"标签_下次";
inline constexpr const char8_t* kRuns = u8"编辑框_记录";
inline constexpr const char8_t* kError = u8"标签_错误";
inline constexpr const char8_t* kOk = u8"按钮_确定";
inline constexpr const char8_t* kCancel = u8"按钮_取消";
inline constexpr const char8_t* kChannels = u8"按钮_推送渠道";
}  // namespace dailyControls

/// One line of the run list (UTF-8): local "MM-DD HH:MM", the outcome in words, and the
/// activity before → after when known ("?" for an unknown side; nothing when both are).
[[nodiscard]] std::string ShownRunLine(const RunRecord& record);

/// Shows the dialog over `owner` until OK applied or it was cancelled. `cookieBox` is 编辑框1's
/// text (GBK): the cookie that would be stored. True when OK changed the daily run.
bool RunDailyDialog(platform::window::Window& owner, DailyRuns& runs, const Text& cookieBox,
                    const DailyState& state);

}  // namespace qelvo::app
