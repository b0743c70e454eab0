#include "app/window/WindowRun.h"

#include "app/cookie/CookieSource.h"
#include "app/run/CheckRun.h"
#include "app/run/ServiceRequests.h"
#include "app/window/ControlText.h"
#include "app/window/MainWindow.h"
#include "app/window/ProgressLogWindow.h"
#include "platform/internet/Internet.h"
#include "platform/window/Desktop.h"

namespace qelvo::app {

namespace {

// The log box's sink: LogLine, PacedWait, requests with the window live, and the end when the
// window is closed.
class LogBoxSink : public CheckSink {
  public:
    void Line(const Text& message) override { LogLine(message); }
    bool Pause() override { return PacedWait(1000); }
    bool Ended() const override { return WindowClosed(); }
    void Send(const std::function<void()>& send) override {
        MainWindow* window = MainWindow::Current();
        // Once the window is gone no request is made at all.
        if (!window || WindowClosed())
            return;
        // Closing the window during the request ends it at once.
        platform::internet::Cancellation cancellation;
        window->RunHoldingInput(
            [&] {
                const platform::internet::CancellationScope scope(cancellation);
                send();
            },
            [&] { cancellation.Cancel(); });
    }
};

}  // namespace

void RunCheck() {
    // The cookie is read from the window: no run without an open one.
    MainWindow* window = MainWindow::Current();
    if (!window || !window->Exists())
        return;
    const std::unique_ptr<CookieSource> box = BoxCookie(window->ReadCookieBox());
    if (const std::string problem = UseCookieFrom(*box); !problem.empty()) {
        platform::window::ShowMessageBox(GbkOf(problem));
        return;
    }
    LogBoxSink sink;
    (void)RunCheckWith(sink);
}

}  // namespace qelvo::app
