#include "app/Program.h"

#include <string_view>
#include <utility>
#include <vector>

#include "app/Addresses.h"
#include "app/CheckRun.h"
#include "app/CommandLine.h"
#include "app/DailyCommands.h"
#include "app/DailyRuns.h"
#include "app/MainWindow.h"
#include "app/ServiceRequests.h"
#include "app/Unattended.h"
#include "platform/console/Console.h"
#include "platform/window/Application.h"

namespace qelvo::app {

// Whether the document's engine could be set up is not looked at: the window is shown either
// way, and a document without engine makes every run end at its code test.
Program::Program() : dailyRuns_(SystemDailyRuns()) {
    window_ = std::make_unique<MainWindow>();
    window_->UseDailyRuns(*dailyRuns_);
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
    const std::vector<std::string> arguments = platform::console::Arguments(argc, argv);
    std::vector<const char*> words;
    for (const std::string& argument : arguments)
        words.push_back(argument.c_str());
    const CommandLine commandLine = ParseCommandLine(static_cast<int>(words.size()), words.data());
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
    if (commandLine.mode == Mode::kHelp)
        return WriteOutput(UsageText());
    if (commandLine.mode == Mode::kVersion)
        return WriteOutput("qelvo " + std::string(kVersion) + "\n");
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
    // Without a display the toolkit aborts with its own text: say what is wrong and what works.
    if (!platform::console::HasDisplay()) {
        platform::console::UseParentConsole();
        (void)platform::console::WriteLine(
            platform::console::Stream::kErr,
            "qelvo: there is no display to open the window on (DISPLAY is not set); a check "
            "runs without one: qelvo --check --cookie-file PATH");
        return kExitNoDisplay;
    }
    platform::window::Application platform(argc, argv);
    Program program;
    program.RunMessageLoop();
    return kExitDone;
}

}  // namespace qelvo::app
