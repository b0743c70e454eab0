#pragma once
// The window's front-end of the check run: 按钮1's handler and the log box as the run's sink.

namespace qelvo::app {

/// Handler of 按钮1. An empty 编辑框1 gives the message box "请填写Cookie！" and nothing else.
/// Otherwise the box's text (unchanged) becomes AccountCookie and RunCheckWith runs with the
/// log box as its sink. Window events run during the pauses, so a second click runs a whole
/// nested run there (during a request other input waits for the request to end). When the
/// window is destroyed during a pause or a request the run ends at once: no request, no log
/// line after that.
void RunCheck();

}  // namespace qelvo::app
