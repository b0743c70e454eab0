#include "app/Program.h"

#include <string_view>
#include <utility>

#include "app/Addresses.h"
#include "app/CheckRun.h"
#include "app/CommandLine.h"
#include "app/DailyCommands.h"
#include "app/MainWindow.h"
#include "app/ServiceRequests.h"
#include "app/Unattended.h"
#include "platform/console/Console.h"
#include "platform/window/Application.h"

namespace qelvo::app {

// Whether the document's engine could be set up is not looked at: the window is shown either
// way, and a document without engine makes every run end at its code test.
Program::Program() {
    window_ = std::make_unique<MainWindow>();
    window_->CreateAndShow();
    // The first check run's Parse then finds its engine ready.
    ActivityJson->StartSpareEngine();
}

Program::~Program() {
    window_->Destroy();
    window_.reset();
}

void Program::RunMessageLoop() {
    window_->RunMessageLoop();
}

MainWindow& Program::Window() {
    return *window_;
}

int Main(int argc, char** argv) {
    const CommandLine commandLine = ParseCommandLine(argc, argv);
    using Mode = CommandLine::Mode;
    // Only what writes to the console sets it up: the window starts as it always did.
    if (!commandLine.error.empty() || commandLine.mode != Mode::kWindow)
        platform::console::UseParentConsole();
    if (!commandLine.error.empty()) {
        (void)platform::console::WriteLine(
            platform::console::Stream::kErr,
            "qelvo: " + commandLine.error + "\n" + UsageLines() + "Try 'qelvo --help' for more.");
        return kExitUsage;
    }
    if (commandLine.mode == Mode::kHelp) {
        std::string text = UsageText();
        text.pop_back();  // WriteLine adds the last line break
        (void)platform::console::WriteLine(platform::console::Stream::kOut, text);
        return kExitDone;
    }
    if (commandLine.mode == Mode::kVersion) {
        (void)platform::console::WriteLine(platform::console::Stream::kOut,
                                           "qelvo " + std::string(kVersion));
        return kExitDone;
    }
    if (commandLine.service)
        SetServiceBase(*commandLine.service);
    if (commandLine.mode == Mode::kCheck)
        return RunUnattended({.cookieFile = commandLine.cookieFile,
                              .storedCookie = commandLine.storedCookie,
                              .scheduled = commandLine.scheduled});
    if (commandLine.mode == Mode::kDaily || commandLine.mode == Mode::kDailyOff ||
        commandLine.mode == Mode::kStatus) {
        const std::unique_ptr<DailyRuns> runs = SystemDailyRuns();
        return commandLine.mode == Mode::kStatus  ? RunStatus(*runs)
               : commandLine.mode == Mode::kDaily ? RunDailySetUp(*runs, commandLine)
                                                  : RunDailyOff(*runs);
    }
    platform::window::Application platform(argc, argv);
    Program program;
    program.RunMessageLoop();
    return kExitDone;
}

}  // namespace qelvo::app
