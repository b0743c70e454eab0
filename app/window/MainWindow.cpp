#include "app/window/MainWindow.h"

#include <utility>

#include "app/run/Addresses.h"
#include "app/run/CheckRun.h"
#include "app/window/ControlText.h"
#include "app/window/DailyDialog.h"
#include "platform/window/Desktop.h"
#include "platform/window/Window.h"

namespace qelvo::app {

namespace pw = platform::window;

namespace {

MainWindow* g_current = nullptr;

// One control a line: the formatter would spread the numbers one a line.
// clang-format off
pw::WindowLayout Layout() {
    using pw::Border;
    using pw::ControlKind;
    return {
        .title = Gbk(u8"Qelvo自动任务【Ostrel专版】  BY:Vesk"),
        // A 365 x 379 outer window less a usual frame.
        .clientWidth = 359,
        .clientHeight = 351,
        .closeOnEscape = true,
        .exitButton = Gbk(controls::kQuit),
        .controls = {
            {.kind = ControlKind::kLabel, .name = Gbk(controls::kLabel),
             .left = 8, .top = 8, .width = 80, .height = 24, .text = Gbk(u8"账号cookie：")},
            {.kind = ControlKind::kEditBox, .name = Gbk(controls::kCookieBox),
             .left = 88, .top = 8, .width = 264, .height = 48, .text = {},
             .multiLine = true, .border = Border::kSunken, .textColor = {0, 0, 0}},
            {.kind = ControlKind::kButton, .name = Gbk(controls::kCheck),
             .left = 32, .top = 64, .width = 80, .height = 24, .text = Gbk(u8"检测")},
            {.kind = ControlKind::kButton, .name = Gbk(controls::kQuit),
             .left = 136, .top = 64, .width = 80, .height = 24, .text = Gbk(u8"退出")},
            {.kind = ControlKind::kButton, .name = Gbk(controls::kInvite),
             .left = 232, .top = 64, .width = 96, .height = 24, .text = Gbk(u8"注册Pellar计划")},
            {.kind = ControlKind::kEditBox, .name = Gbk(controls::kLog),
             .left = 3, .top = 98, .width = 352, .height = 222, .text = {},
             .multiLine = true, .verticalScrollBar = true, .border = Border::kSingle,
             .textColor = {128, 128, 128}},
            {.kind = ControlKind::kHyperlink, .name = Gbk(controls::kForumLink),
             .left = 75, .top = 323, .width = 208, .height = 24,
             .text = std::string(kForumName) + "  " + std::string(kForumHost)},
            // In the free space right of the link: no control above moves, the size stays.
            {.kind = ControlKind::kCheckBox, .name = Gbk(controls::kDaily),
             .left = 287, .top = 323, .width = 70, .height = 24, .text = Gbk(u8"每日自动")},
        },
        .systemMenuControl = Gbk(controls::kDaily),
    };
}
// clang-format on

}  // namespace

Text CookieBoxName() {
    return GbkText(controls::kCookieBox);
}

Text LogBoxName() {
    return GbkText(controls::kLog);
}

MainWindow::MainWindow(std::function<void()> check)
    : window_(std::make_unique<pw::Window>(Layout())) {
    g_current = this;
    window_->SetCreatedHandler([] { TextFalse = Text("false"); });
    window_->SetClickHandler(Gbk(controls::kCheck), [this, check = std::move(check)] {
        ++runsGoing_;
        if (check)
            check();
        // The window may be gone, and this object with it only after the loop has ended.
        if (--runsGoing_ == 0 && std::exchange(dialogWaiting_, false) && Exists())
            OpenDailyDialog();
    });
    // A run is never stopped half-way for the dialog: during one it waits for the run's end.
    window_->SetClickHandler(Gbk(controls::kDaily), [this] {
        if (runsGoing_ > 0)
            dialogWaiting_ = true;
        else
            OpenDailyDialog();
    });
    window_->SetClickHandler(Gbk(controls::kInvite), [] { pw::OpenInBrowser(kInvitationPage); });
    window_->SetMousePressHandler(Gbk(controls::kForumLink),
                                  [] { pw::OpenInBrowser(kForumHomePage); });
}

MainWindow::~MainWindow() {
    if (g_current == this)
        g_current = nullptr;
}

void MainWindow::CreateAndShow() {
    window_->Create();
    created_ = true;
    window_->Show();
    ScheduleDailyRead();
}

void MainWindow::UseDailyRuns(DailyRuns& runs) {
    daily_ = &runs;
    if (Exists())
        ScheduleDailyRead();
}

// One read after the first paint, of the daily runs in use by then, however often they were
// handed over before it.
void MainWindow::ScheduleDailyRead() {
    if (!daily_ || dailyReadPending_)
        return;
    dailyReadPending_ = true;
    window_->Defer([this] {
        dailyReadPending_ = false;
        ReadDailyState();
    });
}

// Asking the scheduler may take a moment: the window stays live meanwhile.
void MainWindow::ReadDailyState() {
    DailyState state;
    window_->RunHoldingInput([this, &state] { state = daily_->Read(); }, [] {});
    if (!Exists())
        return;
    const std::string name = Gbk(controls::kDaily);
    window_->SetChecked(name, state.time.has_value());
    const std::string tip = WordsFor(state.attention, {}, state.cookieEnd).tip;
    window_->SetAlert(name, GbkOf(tip));
}

void MainWindow::OpenDailyDialog() {
    if (!daily_ || !Exists())
        return;
    DailyState state;
    window_->RunHoldingInput([this, &state] { state = daily_->Read(); }, [] {});
    if (!Exists())
        return;
    if (RunDailyDialog(*window_, *daily_, ReadCookieBox(), state) && Exists())
        ReadDailyState();
}

void MainWindow::RunMessageLoop() {
    window_->RunMessageLoop();
}

void MainWindow::Destroy() {
    window_->Destroy();
}

bool MainWindow::Exists() const {
    return window_->Exists();
}

Text MainWindow::ReadCookieBox() const {
    return Text(window_->ReadText(CookieBoxName().view()));
}

void MainWindow::AppendToLog(const Text& text) {
    window_->AppendText(LogBoxName().view(), text.view());
}

void MainWindow::RunHoldingInput(const std::function<void()>& work,
                                 const std::function<void()>& onDestroyed) {
    window_->RunHoldingInput(work, onDestroyed);
}

MainWindow* MainWindow::Current() {
    return g_current;
}

bool WindowClosed() {
    return g_current && g_current->created_ && !g_current->Exists();
}

}  // namespace qelvo::app
