// The program's own start-up and check run, measured from inside.
//
//   qelvo_startup_probe shown       start-up as `qelvo` does it, its window's library loaded
//                                   from beside the probe; prints "shown_ns N", then closes
//                                   the window
//   qelvo_startup_probe run URL     the window in this process, then one check run against URL
//                                   with the pauses cut to nothing; prints "peak_kb N", and
//                                   "children N" and "children_peak_kb N" (summed) for its
//                                   engine processes
//   qelvo_startup_probe cpu URL     one check run with the real one-second pauses; prints
//                                   "cpu_ms N" and "wall_ms N" for the run
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/cli/Main.h"
#include "app/run/Addresses.h"
#include "app/run/ProgressLog.h"
#include "app/window/MainWindow.h"
#include "app/window/Program.h"
#include "bench/app/ProbeCommon.h"
#include "platform/window/Application.h"

namespace {

QWidget* Control(const char8_t* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* control = top->findChild<QWidget*>(QString::fromUtf8(name)))
            return control;
    return nullptr;
}

// Reports the moment the window is first exposed and painted, then closes it as the close box
// does, so that the program ends as it always does.
class ShownWatch : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(object);
        if (!seen_ && event->type() == QEvent::Expose && window && window->isExposed()) {
            seen_ = true;
            QMetaObject::invokeMethod(
                this, [] { Report(); }, Qt::QueuedConnection);
        }
        return false;
    }

  private:
    static void Report() {
        QCoreApplication::processEvents();  // the first paint
        std::printf("shown_ns %lld\n", qelvo::bench::NowNs());
        std::fflush(stdout);
        for (QWidget* top : QApplication::topLevelWidgets())
            top->close();
    }
    bool seen_ = false;
};

// Run by Qt when the window's library makes its application object: this probe and that
// library share one Qt.
void WatchTheWindow() {
    QCoreApplication::instance()->installEventFilter(new ShownWatch(QCoreApplication::instance()));
}

}  // namespace

int main(int argc, char** argv) {
    using namespace qelvo;
    const char* mode = argc > 1 ? argv[1] : "shown";
    if (std::strcmp(mode, "shown") == 0) {
        qAddPreRoutine(WatchTheWindow);
        char* programOnly[] = {argv[0], nullptr};
        return app::Main(1, programOnly);
    }
    if (argc > 2)
        app::SetServiceBase(Text(argv[2]));
    platform::window::Application platform(argc, argv);
    app::Program program;
    bench::WaitUntilExposed(Control(app::controls::kCheck)->window());
    const bool realPauses = std::strcmp(mode, "cpu") == 0;
    if (!realPauses)
        app::testing::SetPacedWaitHook([](std::int64_t) { return 0; });
    static_cast<QPlainTextEdit*>(Control(app::controls::kCookieBox))->setPlainText("session=bench");
    const double cpuBefore = bench::CpuMs();
    const long long wallBefore = bench::NowNs();
    static_cast<QPushButton*>(Control(app::controls::kCheck))
        ->click();  // returns when the run is over
    const double cpuMs = bench::CpuMs() - cpuBefore;
    const double wallMs = (bench::NowNs() - wallBefore) / 1e6;
    if (realPauses)
        std::printf("cpu_ms %.1f\nwall_ms %.1f\n", cpuMs, wallMs);
    else
        std::printf("peak_kb %ld\n", bench::PeakRssKb());
    if (!realPauses) {
        long children = 0;
        long childrenKb = 0;
        const long self = getpid();
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string pid = entry.path().filename();
            if (pid.find_first_not_of("0123456789") == std::string::npos &&
                bench::StatusKb(pid, "PPid") == self) {
                ++children;
                childrenKb += bench::StatusKb(pid, "VmHWM");
            }
        }
        std::printf("children %ld\nchildren_peak_kb %ld\n", children, childrenKb);
    }
    return 0;
}
