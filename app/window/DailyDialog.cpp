#include "app/window/DailyDialog.h"

#include <ctime>

#include "app/cookie/CookieForms.h"
#include "app/cookie/CookieSource.h"
#include "app/run/ExitStatus.h"
#include "app/run/Language.h"
#include "app/window/ChannelsDialog.h"
#include "app/window/ControlText.h"
#include "platform/window/Desktop.h"
#include "platform/window/Window.h"

namespace qelvo::app {

namespace pw = platform::window;

namespace {

std::string Two(int n) {
    return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// Two digits of 00 to `most`; nullopt for anything else (an empty box too).
std::optional<int> Field(const std::string& digits, int most) {
    const std::optional<int> value = ParseDigits(digits, 2);
    return value && *value <= most ? value : std::nullopt;
}

// One control a line: the formatter would spread the numbers one a line.
// clang-format off
pw::WindowLayout Layout() {
    using pw::Border;
    using pw::ControlKind;
    namespace c = dailyControls;
    return {
        .title = Gbk(u8"每日自动运行"),
        .clientWidth = 320,
        .clientHeight = 348,
        .closeOnEscape = true,
        .exitButton = Gbk(c::kCancel),
        .controls = {
            {.kind = ControlKind::kCheckBox, .name = Gbk(c::kOn),
             .left = 12, .top = 12, .width = 296, .height = 22, .text = Gbk(u8"每天自动检测一次")},
            {.kind = ControlKind::kLabel, .name = "time",
             .left = 30, .top = 44, .width = 40, .height = 22, .text = Gbk(u8"时间：")},
            {.kind = ControlKind::kEditBox, .name = Gbk(c::kHour),
             .left = 72, .top = 40, .width = 32, .height = 24, .text = "09",
             .maxLength = 2, .digitsOnly = true},
            {.kind = ControlKind::kLabel, .name = "colon",
             .left = 106, .top = 44, .width = 10, .height = 22, .text = ":"},
            {.kind = ControlKind::kEditBox, .name = Gbk(c::kMinute),
             .left = 116, .top = 40, .width = 32, .height = 24, .text = "00",
             .maxLength = 2, .digitsOnly = true},
            {.kind = ControlKind::kLabel, .name = "clock",
             .left = 156, .top = 44, .width = 152, .height = 22, .text = Gbk(u8"（24 小时制，本机时间）")},
            {.kind = ControlKind::kLabel, .name = Gbk(c::kCookie),
             .left = 12, .top = 74, .width = 296, .height = 22, .text = {}},
            {.kind = ControlKind::kCheckBox, .name = Gbk(c::kStore),
             .left = 30, .top = 96, .width = 172, .height = 22, .text = Gbk(u8"保存账号框中的 cookie")},
            {.kind = ControlKind::kButton, .name = Gbk(c::kFirefox),
             .left = 208, .top = 95, .width = 100, .height = 24, .text = Gbk(u8"从 Firefox 读取")},
            {.kind = ControlKind::kLabel, .name = Gbk(c::kPlace),
             .left = 12, .top = 122, .width = 296, .height = 36, .text = {}},
            {.kind = ControlKind::kLabel, .name = Gbk(c::kNext),
             .left = 12, .top = 162, .width = 296, .height = 22, .text = {}},
            {.kind = ControlKind::kLabel, .name = "runs",
             .left = 12, .top = 186, .width = 296, .height = 20, .text = Gbk(u8"最近 10 次运行：")},
            {.kind = ControlKind::kEditBox, .name = Gbk(c::kRuns),
             .left = 12, .top = 206, .width = 296, .height = 54, .text = {},
             .multiLine = true, .verticalScrollBar = true, .border = Border::kSunken,
             .textColor = {64, 64, 64}, .readOnly = true},
            {.kind = ControlKind::kLabel, .name = Gbk(c::kEnds),
             .left = 12, .top = 264, .width = 296, .height = 22, .text = {}},
            {.kind = ControlKind::kLabel, .name = Gbk(c::kError),
             .left = 12, .top = 286, .width = 296, .height = 22, .text = {}},
            {.kind = ControlKind::kButton, .name = Gbk(c::kChannels),
             .left = 12, .top = 314, .width = 96, .height = 24, .text = Gbk(u8"推送渠道…")},
            {.kind = ControlKind::kButton, .name = Gbk(c::kOk),
             .left = 148, .top = 314, .width = 76, .height = 24, .text = Gbk(u8"确定")},
            {.kind = ControlKind::kButton, .name = Gbk(c::kCancel),
             .left = 232, .top = 314, .width = 76, .height = 24, .text = Gbk(u8"取消")},
        },
        .defaultButton = Gbk(c::kOk),
    };
}
// clang-format on

// What the dialog knows about the cookie: which one OK would store.
enum class CookieChoice {
    kNone,         // nothing stored and an empty box: the daily run cannot be turned on
    kStoreBox,     // nothing stored: the box's cookie is stored with the schedule
    kKeepStored,   // the stored one stays (the box is empty or holds the same)
    kOfferChange,  // the box holds another cookie: stored only when the person ticks it
};

CookieChoice ChooseCookie(DailyRuns& runs, const Text& box, const DailyState& state) {
    if (!state.cookieStored)
        return box.empty() ? CookieChoice::kNone : CookieChoice::kStoreBox;
    if (box.empty() || runs.IsStoredCookie(box))
        return CookieChoice::kKeepStored;
    return CookieChoice::kOfferChange;
}

std::u8string_view CookieLine(CookieChoice choice) {
    switch (choice) {
        case CookieChoice::kNone:
            return u8"没有可保存的 cookie：请先在账号框中填写。";
        case CookieChoice::kStoreBox:
            return u8"将保存账号框中的 cookie。";
        case CookieChoice::kKeepStored:
            return u8"使用已保存的 cookie。";
        case CookieChoice::kOfferChange:
            return u8"账号框中的 cookie 与已保存的不同。";
    }
    return {};
}

// The stored cookie's end, the words --status uses, as the window speaks; "" when unknown.
std::string CookieEndLine(const std::optional<CookieEnd>& end) {
    if (!end)
        return {};
    if (!end->expires)
        return Gbk(u8"Cookie 随浏览器会话结束");
    return Gbk(u8"Cookie 将于 ") + UtcMinute(*end->expires) + Gbk(u8" 到期");
}

class Dialog {
  public:
    Dialog(DailyRuns& runs, const Text& box, const DailyState& state)
        : runs_(runs), box_(box), choice_(ChooseCookie(runs, box, state)), window_(Layout()) {
        namespace c = dailyControls;
        window_.SetCreatedHandler([this, &state] { Fill(state); });
        window_.SetClickHandler(Gbk(c::kOn), [this] { Toggle(Gbk(dailyControls::kOn)); });
        window_.SetClickHandler(Gbk(c::kStore), [this] { ToggleStore(); });
        window_.SetClickHandler(Gbk(c::kFirefox), [this] { ReadFirefox(); });
        window_.SetClickHandler(Gbk(c::kOk), [this] { Apply(); });
        window_.SetClickHandler(Gbk(c::kChannels), [this] { RunChannelsDialog(window_); });
    }

    bool Run(pw::Window& owner) {
        window_.RunModal(owner);
        return changed_;
    }

  private:
    void Fill(const DailyState& state) {
        namespace c = dailyControls;
        wasOn_ = state.time.has_value();
        window_.SetChecked(Gbk(c::kOn), wasOn_);
        if (state.time) {
            window_.SetText(Gbk(c::kHour), Two(state.time->hour));
            window_.SetText(Gbk(c::kMinute), Two(state.time->minute));
        }
        ShowBoxChoice(choice_ == CookieChoice::kStoreBox);
        place_ = state.cookiePlace.empty() ? std::string()
                                           : Gbk(u8"cookie 保存在 ") + GbkOf(state.cookiePlace) +
                                                 Gbk(u8"，只有当前用户可以读取。");
        window_.SetText(Gbk(c::kPlace), place_);
        window_.SetText(Gbk(c::kEnds), state.cookieStored ? CookieEndLine(state.cookieEnd) : "");
        window_.SetText(
            Gbk(c::kNext),
            Gbk(u8"下次运行：") + (state.nextRun.empty() ? Gbk(u8"—") : GbkOf(state.nextRun)));
        std::string lines;
        for (const RunRecord& record : state.lastRuns)
            lines += ShownRunLine(record) + "\n";
        if (state.lastRuns.empty())
            lines = state.problem.empty() ? "—" : state.problem;
        window_.SetText(Gbk(c::kRuns), GbkOf(lines));
        Enable();
    }

    void Toggle(const std::string& name) {
        window_.SetChecked(name, !window_.Checked(name));
        Enable();
    }

    // The box's cookie and Firefox's exclude each other: ticking the box's drops Firefox's.
    void ToggleStore() {
        namespace c = dailyControls;
        Toggle(Gbk(c::kStore));
        if (firefox_ && window_.Checked(Gbk(c::kStore))) {
            firefox_.reset();
            ShowBoxChoice(true);
            window_.SetText(Gbk(c::kPlace), place_);
        }
    }

    // Which cookie OK stores when Firefox's is not chosen; `ticked` the box's when it may be.
    void ShowBoxChoice(bool ticked) {
        namespace c = dailyControls;
        window_.SetText(Gbk(c::kCookie), Gbk(CookieLine(choice_)));
        window_.SetChecked(Gbk(c::kStore), ticked);
        window_.SetEnabled(Gbk(c::kStore), choice_ == CookieChoice::kOfferChange);
    }

    // Firefox's default profile for the service's host, what it gave in the words of
    // --cookie-from (never the values) where the cookie's place is told; OK then stores it and
    // every run reads Firefox afresh. Nothing is stored before OK.
    void ReadFirefox() {
        namespace c = dailyControls;
        TakenCookie taken = FirefoxCookieSource("")->Take();
        const bool took = taken.problem.empty();
        window_.SetText(Gbk(c::kPlace), GbkOf(took ? taken.said : taken.problem));
        if (took) {
            firefox_ = std::move(taken.cookie);
            window_.SetChecked(Gbk(c::kStore), false);
            // The box's cookie stays a choice where it was one.
            window_.SetEnabled(Gbk(c::kStore), choice_ == CookieChoice::kStoreBox ||
                                                   choice_ == CookieChoice::kOfferChange);
            window_.SetText(Gbk(c::kCookie), Gbk(u8"使用 Firefox 的 cookie，每次运行重新读取。"));
        } else if (firefox_) {
            firefox_.reset();
            ShowBoxChoice(choice_ == CookieChoice::kStoreBox);
        }
        Enable();
    }

    // Nothing to store and nothing stored: the daily run cannot be turned on.
    void Enable() {
        namespace c = dailyControls;
        const bool on = window_.Checked(Gbk(c::kOn));
        window_.SetEnabled(Gbk(c::kOn), on || choice_ != CookieChoice::kNone || firefox_);
        window_.SetEnabled(Gbk(c::kHour), on);
        window_.SetEnabled(Gbk(c::kMinute), on);
    }

    void Fail(const std::string& gbk) { window_.SetText(Gbk(dailyControls::kError), gbk); }

    void Apply() {
        namespace c = dailyControls;
        if (!window_.Checked(Gbk(c::kOn))) {
            if (wasOn_ && !Done(runs_.Remove()))
                return;
            changed_ = wasOn_;
            window_.Destroy();
            return;
        }
        const auto hour = Field(window_.ReadText(Gbk(c::kHour)), 23);
        const auto minute = Field(window_.ReadText(Gbk(c::kMinute)), 59);
        if (!hour || !minute) {
            Fail(Gbk(u8"时间无效：小时 00–23，分钟 00–59。"));
            return;
        }
        if (firefox_) {
            std::string originProblem;
            if (!Done(SetUpReadingFirefox(runs_, DailyTime{*hour, *minute}, *firefox_, "firefox",
                                          originProblem)))
                return;
            changed_ = true;
            if (!originProblem.empty())
                pw::ShowMessageBox(
                    GbkOf(Tr("the daily run is set up with the cookie Firefox gave now, but it "
                             "cannot be told to read Firefox afresh: {1}",
                             originProblem)),
                    Gbk(u8"每日自动运行"));
            window_.Destroy();
            return;
        }
        std::optional<Text> cookie;
        if (choice_ == CookieChoice::kStoreBox ||
            (choice_ == CookieChoice::kOfferChange && window_.Checked(Gbk(c::kStore))))
            cookie = box_;
        if (!Done(runs_.SetUp(DailyTime{*hour, *minute}, cookie)))
            return;
        changed_ = true;
        window_.Destroy();
    }

    // A refusal is told in words, in a box over the dialog (the reason and its fix take a few
    // lines), and the dialog stays open.
    bool Done(const DailyChange& change) {
        if (change.status == 0)
            return true;
        Fail({});
        pw::ShowMessageBox(
            GbkOf(change.error.empty() ? Tr("status {1}", std::to_string(change.status))
                                       : change.error),
            Gbk(u8"每日自动运行"));
        return false;
    }

    DailyRuns& runs_;
    Text box_;
    CookieChoice choice_;
    std::optional<Text> firefox_;  // what Firefox gave; OK stores it in place of the box's
    std::string place_;            // where the cookie is kept, in words (GBK)
    pw::Window window_;
    bool wasOn_ = false;
    bool changed_ = false;
};

}  // namespace

std::string ShownRunLine(const RunRecord& record) {
    const std::time_t at = std::chrono::system_clock::to_time_t(record.start);
    std::string when = "-";
    if (const std::tm* local = std::localtime(&at))  // the window thread only
        when = Two(local->tm_mon + 1) + "-" + Two(local->tm_mday) + " " + Two(local->tm_hour) +
               ":" + Two(local->tm_min);
    std::string line = when + "  " +
                       (record.cookieStored ? TrIn(Language::kChinese, "cookie stored")
                                            : StatusMeaning(record.status, Language::kChinese));
    if (!record.activityBefore.empty() || !record.activityAfter.empty())
        line += "  " + (record.activityBefore.empty() ? "?" : record.activityBefore) + " \u2192 " +
                (record.activityAfter.empty() ? "?" : record.activityAfter);
    return line;
}

bool RunDailyDialog(pw::Window& owner, DailyRuns& runs, const Text& cookieBox,
                    const DailyState& state) {
    Dialog dialog(runs, cookieBox, state);
    return dialog.Run(owner);
}

}  // namespace qelvo::app
