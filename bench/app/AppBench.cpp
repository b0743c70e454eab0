// A whole check run per request, against plain WebAccess calls making the same requests.
// Both talk to an in-process qelvo-sim on loopback; the run's pauses are cut to nothing. The
// argument is the service's delay per answer in ms: 0 shows our own cost, 20 a real service's.
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include <benchmark/benchmark.h>

#include <optional>

#include "app/run/Addresses.h"
#include "app/run/ProgressLog.h"
#include "app/run/ServiceRequests.h"
#include "app/window/MainWindow.h"
#include "app/window/Program.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptEngineTesting.h"
#include "platform/window/Application.h"
#include "text/KeyValueList.h"
#include "tools/qelvo-sim/SimServer.h"
#include "web/WebAccess.h"

namespace {

using namespace qelvo;

constexpr int kRequestsPerRun = 26;  // task list, 24 page views, task list

sim::SimServer& Sim() {
    static sim::SimServer sim{sim::Options{.lifetime = std::chrono::seconds(3600)}};
    static const bool started = [] {
        bool ok = sim.Start() && sim.SetScenario("all-false=12");
        app::SetServiceBase(Text(sim.BaseUrl()));
        return ok;
    }();
    (void)started;
    return sim;
}

QWidget* Control(const char8_t* name) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* control = top->findChild<QWidget*>(QString::fromUtf8(name)))
            return control;
    return nullptr;
}

// The second argument 0 hides the log box: it takes every line but paints none, which shows
// what its repaints cost the run.
void BM_CheckRunAllOpen(benchmark::State& state) {
    Sim().SetDelay(std::chrono::milliseconds(state.range(0)));
    app::testing::SetPacedWaitHook([](std::int64_t) { return 0; });
    app::Program program;
    auto* log = static_cast<QPlainTextEdit*>(Control(app::controls::kLog));
    log->setVisible(state.range(1) != 0);
    static_cast<QPlainTextEdit*>(Control(app::controls::kCookieBox))->setPlainText("session=bench");
    auto* check = static_cast<QPushButton*>(Control(app::controls::kCheck));
    for (auto _ : state) {
        check->click();
        state.PauseTiming();
        // A run that stopped early (e.g. the engine's helper not found beside the program)
        // would show as a fast one.
        if (Sim().Requests().size() != static_cast<std::size_t>(kRequestsPerRun)) {
            state.SkipWithError("the check run did not make all its requests");
            break;
        }
        log->clear();
        Sim().ClearRequests();
        // A real run starts from a window at rest with the engine's spares ready (runs are a
        // day apart); back to back, the log's repaint and the spares this run took would run
        // beside the next run's first requests.
        QApplication::processEvents();
        platform::script::testing::AwaitSpare();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRequestsPerRun);
    app::testing::SetPacedWaitHook(nullptr);
}
BENCHMARK(BM_CheckRunAllOpen)
    ->ArgNames({"delay", "log"})
    ->Args({0, 1})
    ->Args({20, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PlainWebAccess(benchmark::State& state) {
    Sim().SetDelay(std::chrono::milliseconds(state.range(0)));
    KeyValueList list;
    list.AddPair(Text("User-Agent"), Text(app::kUserAgent));
    const Text headers = list.ToHeaderText();
    const Text taskList = app::TaskListUrl();
    const Text pageView = app::PageViewUrl();
    for (auto _ : state) {
        for (int i = 0; i < kRequestsPerRun; ++i) {
            Text cookies("session=bench");
            const bool fetch = i == 0 || i == kRequestsPerRun - 1;
            benchmark::DoNotOptimize(WebAccess(fetch ? taskList : pageView, fetch ? 1 : 0,
                                               std::nullopt, &cookies, nullptr, headers));
        }
        state.PauseTiming();
        Sim().ClearRequests();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRequestsPerRun);
}
BENCHMARK(BM_PlainWebAccess)->Arg(0)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The share of a request that is the window's: one page view as the run makes it, with the
// window open (the request runs on a worker while the window stays live) and with none (it
// runs on the calling thread). Neither parses anything.
void BM_PageView(benchmark::State& state) {
    Sim().SetDelay(std::chrono::milliseconds(0));
    std::optional<app::Program> program;
    if (state.range(0) != 0)
        program.emplace();
    app::AccountCookie = Text("session=bench");
    for (auto _ : state) {
        benchmark::DoNotOptimize(app::VisitPage());
        state.PauseTiming();
        Sim().ClearRequests();
        state.ResumeTiming();
    }
    app::AccountCookie = Text();
}
BENCHMARK(BM_PageView)
    ->ArgName("window")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::window::Application platform(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
