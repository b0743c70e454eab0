// The balloon against a taskbar the test plays: it takes or refuses the icon and sends the
// icon's window the events the shell sends (NOTIFYICON_VERSION_4), from a thread of its own
// as the shell's process would. What this cannot show is whether a real taskbar sends them
// when it should (queued balloons, Focus assist, logon); that needs Windows itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/notify/Notify.h"
#include "platform/notify/NotifyShellSeam.h"

namespace qelvo::platform::notify {
namespace {

using namespace std::chrono_literals;

// One step of the taskbar's script: wait until the program made its `count`-th call named
// `call`, then, a pause later, do `action` (an event to the icon's window, or a change of the
// taskbar). The pause is a balloon on the screen: time for an icon removed too early to show.
enum class Action { kEvent, kTaskbarCreated, kTaskbarAppears, kTaskbarAppearsSilently };
// A script's steps run in order; count lets a step wait for a repeated call, as when the icon is
// added a second time after the taskbar restarts and the second balloon is the one to answer.
struct Step {
    std::string call;
    int count;
    Action action;
    UINT event = 0;
    std::chrono::milliseconds pause = 0ms;
};
// How long a step waits after its call before acting, so an icon deleted before its balloon closes
// shows up in the log ahead of the event.
constexpr auto kOnScreen = 200ms;

// Notify is reached from the program's thread through FakeNotifyIcon, while Play's thread reads
// and appends to the same log; both touch log_, window_ and present under mutex_, and changed_
// wakes the player after each call.
class FakeTaskbar {
  public:
    bool present = true;

    // Returns whether the taskbar is present, for every message, so while it is absent even a
    // delete fails; each call is logged under a name a step can wait for.
    BOOL Notify(DWORD message, PNOTIFYICONDATAW data) {
        std::lock_guard lock(mutex_);
        std::string call;
        bool ok = present;
        switch (message) {
            case NIM_ADD: {
                // The window is kept even when the add is refused, so the events of a later step
                // still have a target.
                window_ = data->hWnd;
                // The taskbar's broadcasts reach top-level windows only.
                const bool topLevel = ::GetAncestor(data->hWnd, GA_PARENT) == ::GetDesktopWindow();
                // Without NIF_MESSAGE and kIconMessage the icon gives no message to send events
                // back with, so the add is logged under a name no case expects.
                const bool callsBack =
                    (data->uFlags & NIF_MESSAGE) != 0 && data->uCallbackMessage == kIconMessage;
                call = !present                ? "add refused"
                       : topLevel && callsBack ? "add"
                                               : "add of a window that cannot hear the taskbar";
                break;
            }
            case NIM_SETVERSION:
                call = "version " + std::to_string(data->uVersion);
                break;
            case NIM_MODIFY:
                // A modify without NIF_INFO, or a balloon whose body or title came through
                // wrongly, each gets its own name; only the exact texts give balloon, or its
                // U+FFFD variant that the second test waits for.
                call = (data->uFlags & NIF_INFO) == 0                ? "modify"
                       : std::wstring(data->szInfo) != L"What to do" ? "balloon with the wrong text"
                       : std::wstring(data->szInfoTitle) == L"Title 中" ? "balloon"
                       : std::wstring(data->szInfoTitle) == L"Title \uFFFD"
                           ? "balloon, U+FFFD in its title"
                           : "balloon with the wrong text";
                break;
            case NIM_DELETE:
                call = "delete";
                break;
            default:
                call = "message " + std::to_string(message);
        }
        log_.push_back(call);
        // Woken only after the entry is logged, so the player's count sees it.
        changed_.notify_all();
        return ok;
    }

    // Plays `script` on a thread of its own; joined by Join.
    void Play(std::vector<Step> script) {
        player_ = std::thread([this, script = std::move(script)] {
            for (const Step& step : script) {
                std::unique_lock lock(mutex_);
                // Each wait is bounded at 20 seconds; a call that never comes ends the script with
                // a line that fails the log comparison, instead of leaving Join hanging.
                const bool reached = changed_.wait_for(lock, 20s, [&] {
                    return std::count(log_.begin(), log_.end(), step.call) >= step.count;
                });
                if (!reached) {
                    log_.push_back("the program never made call " + step.call);
                    return;
                }
                // The lock is released for the pause so the program's own calls can land
                // meanwhile, which is how an early delete gets logged before the event.
                lock.unlock();
                std::this_thread::sleep_for(step.pause);
                lock.lock();
                // Registered by name, the message has the same number the program gets when it
                // registers TaskbarCreated.
                const UINT taskbarCreated = ::RegisterWindowMessageW(L"TaskbarCreated");
                switch (step.action) {
                    case Action::kEvent:
                        log_.push_back(EventName(step.event));
                        ::PostMessageW(window_, kIconMessage, 0, MAKELPARAM(step.event, 1));
                        break;
                    case Action::kTaskbarAppears:
                        present = true;
                        log_.push_back("taskbar created");
                        ::PostMessageW(HWND_BROADCAST, taskbarCreated, 0, 0);
                        break;
                    case Action::kTaskbarAppearsSilently:
                        present = true;
                        log_.push_back("taskbar there");
                        break;
                    case Action::kTaskbarCreated:
                        log_.push_back("taskbar created");
                        ::PostMessageW(HWND_BROADCAST, taskbarCreated, 0, 0);
                        break;
                }
            }
        });
    }

    // Returns the log only after the script has ended, by finishing or by a missed call.
    std::vector<std::string> Join() {
        if (player_.joinable())
            player_.join();
        std::lock_guard lock(mutex_);
        return log_;
    }

  private:
    static std::string EventName(UINT event) {
        switch (event) {
            case NIN_BALLOONSHOW:
                return "SHOW";
            case NIN_BALLOONTIMEOUT:
                return "TIMEOUT";
            case NIN_BALLOONUSERCLICK:
                return "CLICK";
            case NIN_BALLOONHIDE:
                return "HIDE";
        }
        return std::to_string(event);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> log_;
    HWND window_ = nullptr;
    std::thread player_;
};

// FakeNotifyIcon is a plain function for the seam, with no context of its own, so it reaches the
// case's fake through this pointer, set per case and cleared in TearDown.
FakeTaskbar* taskbar = nullptr;

BOOL WINAPI FakeNotifyIcon(DWORD message, PNOTIFYICONDATAW data) {
    return taskbar->Notify(message, data);
}
// The seam's answer to whether the session is just starting: at logon the program waits for a
// taskbar to come, long after logon it tries once.
bool AtLogon() {
    return true;
}
bool LongAfterLogon() {
    return false;
}

// Saves the seam and restores it after each test, so no fake outlives its test.
class NotifyShellTest : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = Shell(); }
    void TearDown() override {
        Shell() = saved_;
        taskbar = nullptr;
    }

  private:
    ShellSeam saved_{};
};

using Log = std::vector<std::string>;
// What a good add logs: the icon, its version set to 4, then the balloon as a modify.
const Log kAdded = {"add", "version 4", "balloon"};
Log Then(Log log, const Log& more) {
    log.insert(log.end(), more.begin(), more.end());
    return log;
}

// The bounds of the waits the shell's silence runs into: short here, and one that no case
// must reach (an hour) where the case is about something else.
TEST_F(NotifyShellTest, TheIconStaysUntilTheBalloonWasShownAndClosed) {
    constexpr auto kNever = std::chrono::milliseconds(1h);
    struct Case {
        const char* name;
        bool taskbarAtStart;
        bool (*atLogon)();
        // The four bounds, in the order the seam takes them at Shell() below: the wait for a
        // taskbar, the retry, the wait for the balloon to show and the wait for it to close.
        std::chrono::milliseconds taskbarWait, retry, showWait, closeWait;
        std::vector<Step> script;
        bool shown;
        Log log;
    } cases[] = {
        {"shown, then timed out",
         true,
         &LongAfterLogon,
         kNever,
         kNever,
         kNever,
         kNever,
         {{"balloon", 1, Action::kEvent, NIN_BALLOONSHOW},
          {"balloon", 1, Action::kEvent, NIN_BALLOONTIMEOUT, kOnScreen}},
         true,
         Then(kAdded, {"SHOW", "TIMEOUT", "delete"})},
        {"shown, then clicked",
         true,
         &LongAfterLogon,
         kNever,
         kNever,
         kNever,
         kNever,
         {{"balloon", 1, Action::kEvent, NIN_BALLOONSHOW},
          {"balloon", 1, Action::kEvent, NIN_BALLOONUSERCLICK, kOnScreen}},
         true,
         Then(kAdded, {"SHOW", "CLICK", "delete"})},
        {"shown, then closed",
         true,
         &LongAfterLogon,
         kNever,
         kNever,
         kNever,
         kNever,
         {{"balloon", 1, Action::kEvent, NIN_BALLOONSHOW},
          {"balloon", 1, Action::kEvent, NIN_BALLOONHIDE, kOnScreen}},
         true,
         Then(kAdded, {"SHOW", "HIDE", "delete"})},
        {"clicked while queued",
         true,
         &LongAfterLogon,
         kNever,
         kNever,
         kNever,
         kNever,
         {{"balloon", 1, Action::kEvent, NIN_BALLOONUSERCLICK, kOnScreen}},
         true,
         Then(kAdded, {"CLICK", "delete"})},
        {"dropped unseen",
         true,
         &LongAfterLogon,
         kNever,
         kNever,
         kNever,
         kNever,
         {{"balloon", 1, Action::kEvent, NIN_BALLOONTIMEOUT, kOnScreen}},
         false,
         Then(kAdded, {"TIMEOUT", "delete"})},
        {"held back past the bound (Focus assist, other balloons)",
         true,
         &LongAfterLogon,
         kNever,
         kNever,
         300ms,
         kNever,
         {},
         false,
         Then(kAdded, {"delete"})},
        {"shown and never closed: the bound ends it",
         true,
         &LongAfterLogon,
         kNever,
         kNever,
         kNever,
         300ms,
         {{"balloon", 1, Action::kEvent, NIN_BALLOONSHOW}},
         true,
         Then(kAdded, {"SHOW", "delete"})},
        {"no taskbar at logon until it is created",
         false,
         &AtLogon,
         kNever,
         kNever,
         kNever,
         kNever,
         {{"delete", 1, Action::kTaskbarAppears},
          {"balloon", 1, Action::kEvent, NIN_BALLOONSHOW},
          {"balloon", 1, Action::kEvent, NIN_BALLOONTIMEOUT, kOnScreen}},
         true,
         Then({"add refused", "delete", "taskbar created"},
              Then(kAdded, {"SHOW", "TIMEOUT", "delete"}))},
        {"a taskbar that came without a word is found by the retry",
         false,
         &AtLogon,
         kNever,
         200ms,
         kNever,
         kNever,
         {{"delete", 1, Action::kTaskbarAppearsSilently},
          {"balloon", 1, Action::kEvent, NIN_BALLOONSHOW},
          {"balloon", 1, Action::kEvent, NIN_BALLOONTIMEOUT, kOnScreen}},
         true,
         Then({"add refused", "delete", "taskbar there"},
              Then(kAdded, {"SHOW", "TIMEOUT", "delete"}))},
        {"no taskbar, long after logon: one try, no wait for one",
         false,
         &LongAfterLogon,
         kNever,
         kNever,
         300ms,
         kNever,
         {{"delete", 1, Action::kTaskbarAppears, 0, kOnScreen}},
         false,
         {"add refused", "delete", "delete", "taskbar created"}},
        {"no taskbar within the bound",
         false,
         &AtLogon,
         300ms,
         kNever,
         kNever,
         kNever,
         {},
         false,
         {"add refused", "delete", "delete"}},
        {"the taskbar restarted before the show: the icon is added again",
         true,
         &LongAfterLogon,
         kNever,
         kNever,
         kNever,
         kNever,
         {{"balloon", 1, Action::kTaskbarCreated},
          {"balloon", 2, Action::kEvent, NIN_BALLOONSHOW},
          {"balloon", 2, Action::kEvent, NIN_BALLOONTIMEOUT, kOnScreen}},
         true,
         Then(Then(kAdded, {"taskbar created"}), Then(kAdded, {"SHOW", "TIMEOUT", "delete"}))},
        {"the taskbar restarted after the show: it was seen",
         true,
         &LongAfterLogon,
         kNever,
         kNever,
         kNever,
         kNever,
         {{"balloon", 1, Action::kEvent, NIN_BALLOONSHOW},
          {"balloon", 1, Action::kTaskbarCreated, 0, kOnScreen}},
         true,
         Then(kAdded, {"SHOW", "taskbar created", "delete"})},
    };
    // A fresh fake per case, whose script starts before ShowNotification because that call blocks
    // until the balloon is done. In no taskbar at logon, the refused add and a delete come first,
    // the step waiting on that delete brings the taskbar and its broadcast, and the program adds
    // again.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTaskbar fake;
        fake.present = c.taskbarAtStart;
        taskbar = &fake;
        Shell() = {&FakeNotifyIcon, c.atLogon, c.taskbarWait, c.retry, c.showWait, c.closeWait};
        fake.Play(c.script);
        // Shown is true only once the taskbar reported SHOW or a click; a timeout alone, the show
        // bound passing, or no taskbar gives false.
        EXPECT_EQ(ShowNotification("Title 中", "What to do"), c.shown);
        EXPECT_EQ(fake.Join(), c.log);
    }
}

// A title that is no UTF-8 is shown with U+FFFD where its bad byte was, as every text crossing
// to a wide call is.
TEST_F(NotifyShellTest, ATitleThatIsNoUtf8IsShownWithAReplacementCharacter) {
    constexpr auto kNever = std::chrono::milliseconds(1h);
    FakeTaskbar fake;
    fake.present = true;
    taskbar = &fake;
    Shell() = {&FakeNotifyIcon, &LongAfterLogon, kNever, kNever, kNever, kNever};
    // The script waits for the U+FFFD name itself, so a title converted any other way stalls it
    // for the 20-second bound and logs the missing call.
    fake.Play({{"balloon, U+FFFD in its title", 1, Action::kEvent, NIN_BALLOONSHOW},
               {"balloon, U+FFFD in its title", 1, Action::kEvent, NIN_BALLOONTIMEOUT, kOnScreen}});
    EXPECT_TRUE(ShowNotification("Title \xFF", "What to do"));
    const Log log = fake.Join();
    // Only the balloon's presence matters here, not the rest of the log.
    EXPECT_NE(std::find(log.begin(), log.end(), "balloon, U+FFFD in its title"), log.end());
}

}  // namespace
}  // namespace qelvo::platform::notify
