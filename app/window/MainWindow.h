#pragma once
// 窗口, the program's one window: its controls, its event bindings and the operations the
// check run and the log use on it.

#include <functional>
#include <memory>

#include "text/Text.h"

namespace qelvo::platform::window {
class Window;
}

namespace qelvo::app {

class DailyRuns;

/// The controls' names (UTF-8 here; the controls bear them in GBK): the window binds its
/// handlers by them, and tests find the controls by them.
namespace controls {
inline constexpr const char8_t* kLabel = u8"标签1";
inline constexpr const char8_t* kCookieBox = u8"编辑框1";
inline constexpr const char8_t* kCheck = u8"按钮1";
inline constexpr const char8_t* kQuit = u8"按钮2";
inline constexpr const char8_t* kInvite = u8"按钮3";
inline constexpr const char8_t* kLog = u8"编辑框_log";
inline constexpr const char8_t* kForumLink = u8"超级链接框1";
inline constexpr const char8_t* kDaily = u8"复选框1";  ///< the daily run's entry point
}  // namespace controls

/// The names of the cookie box and the log box as the controls bear them (GBK).
[[nodiscard]] Text CookieBoxName();
[[nodiscard]] Text LogBoxName();

class MainWindow {
  public:
    /// Describes 窗口 and binds its events; nothing is shown yet. 按钮1 runs `check` (the
    /// window's check run, WindowRun.h; none: 按钮1 does nothing). The newest MainWindow is the
    /// one Current() returns.
    explicit MainWindow(std::function<void()> check = {});
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    /// Creates the window (the created handler sets TextFalse) and shows it centred.
    void CreateAndShow();
    /// Runs the window's events until the window is destroyed (按钮2, Esc, the close box).
    void RunMessageLoop();
    void Destroy();
    /// Open: true from CreateAndShow until the window is destroyed, so false both before it is
    /// created and after it is closed. Whoever reads or writes a control asks this; whoever
    /// must end a run asks WindowClosed().
    [[nodiscard]] bool Exists() const;

    /// The whole text of 编辑框1, line breaks as CR LF; empty when the window is not open.
    [[nodiscard]] Text ReadCookieBox() const;
    /// Appends `text` at the end of 编辑框_log and scrolls it into view; no effect once the
    /// window is not open.
    void AppendToLog(const Text& text);

    /// Runs `work` (a request) on a worker thread with the window live: it repaints, and 按钮2,
    /// Esc and the close box destroy it at once, `onDestroyed` then ending `work`. Other input
    /// is held until `work` returned, so a click on 按钮1 acts only after it.
    void RunHoldingInput(const std::function<void()>& work,
                         const std::function<void()>& onDestroyed);

    /// The daily runs behind 复选框1 (before or after CreateAndShow; it must outlive this
    /// window). Their state is read after the window's first paint, in the background of a
    /// live window: 复选框1 then shows whether a daily run is set up, and turns red with a tip
    /// when the last scheduled run needs the person. Without it 复选框1 does nothing.
    void UseDailyRuns(DailyRuns& runs);

    /// The window the check run and the log act on; nullptr when there is none.
    [[nodiscard]] static MainWindow* Current();

  private:
    friend bool WindowClosed();

    void ScheduleDailyRead();
    void ReadDailyState();
    void OpenDailyDialog();

    std::unique_ptr<platform::window::Window> window_;
    bool created_ = false;
    DailyRuns* daily_ = nullptr;
    bool dailyReadPending_ = false;
    int runsGoing_ = 0;           // check runs on the stack (a nested one counts too)
    bool dialogWaiting_ = false;  // 复选框1 was clicked during a run: opens when it has ended
};

/// Closed: the current window was created and has been destroyed since (close box, Esc, 按钮2);
/// a running check run must then stop touching it and make no more requests or pauses. A window
/// not yet created is not closed: requests and pauses made before CreateAndShow (or with no
/// window at all) run as usual.
[[nodiscard]] bool WindowClosed();

}  // namespace qelvo::app
