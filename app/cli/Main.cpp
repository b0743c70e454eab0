#include "app/cli/Main.h"

#include <memory>
#include <string>
#include <vector>

#include "app/cli/DailyCommands.h"
#include "app/cli/NotifyCommands.h"
#include "app/cli/Unattended.h"
#include "app/cli/WindowEntry.h"
#include "app/daily/DailyRuns.h"
#include "app/run/Addresses.h"
#include "app/run/Language.h"
#include "platform/console/Console.h"
#include "platform/program/DynamicLibrary.h"
#include "platform/program/ProgramPath.h"

namespace qelvo::app {

namespace {

namespace console = platform::console;

ExitStatus NoWindow(const std::string& message) {
    console::UseParentConsole();
    console::WriteErrorLine("qelvo: " + message);
    return kExitNoWindow;
}

// The window's library, beside the program, runs the window; the program itself links no
// window code, so that a run without a window never maps the toolkit.
int RunWindow(int argc, char** argv) {
    namespace program = platform::program;
    const auto cannotLoad = [](const std::string& reason) {
        return NoWindow(
            Tr("the window is not installed or cannot be loaded: {1}; a check runs "
               "without it: qelvo --check --cookie-file PATH",
               reason));
    };
    const std::string path = program::BesideRunningProgram(QELVO_WINDOW_LIBRARY);
    if (path.empty())
        return cannotLoad(Tr("the program's own folder is unknown"));
    std::string reason;
    void* library = program::OpenLibrary(path.c_str(), &reason);
    if (library == nullptr)
        return cannotLoad(reason);
    WindowEntry entry = nullptr;
    if (!program::FindFunction(library, kWindowEntryName, entry))
        return cannotLoad(
            Tr("{1} has no {2} (a library of another version?)", path, kWindowEntryName));
    return entry(argc, argv);
}

}  // namespace

int Main(int argc, char** argv) {
    const CommandLine commandLine = ProcessCommandLine(argc, argv);
    using Mode = CommandLine::Mode;
    // Only what writes to the console sets it up: the window starts as it always did.
    if (!commandLine.error.empty() || commandLine.mode != Mode::kWindow)
        console::UseParentConsole();
    if (!commandLine.error.empty()) {
        (void)console::WriteLine(console::Stream::kErr, "qelvo: " + commandLine.error + "\n" +
                                                            UsageLines() +
                                                            Tr("Try 'qelvo --help' for more."));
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
                              .cookieFrom = commandLine.cookieFrom,
                              .storedCookie = commandLine.storedCookie,
                              .scheduled = commandLine.scheduled});
    if (commandLine.mode == Mode::kPing)
        return RunPing(commandLine);
    if (commandLine.mode == Mode::kPingOff)
        return RunPingOff();
    if (commandLine.mode == Mode::kNotify)
        return RunNotify(commandLine);
    if (commandLine.mode == Mode::kDaily || commandLine.mode == Mode::kDailyOff ||
        commandLine.mode == Mode::kStatus) {
        const std::unique_ptr<DailyRuns> runs = SystemDailyRuns();
        return commandLine.mode == Mode::kStatus  ? RunStatus(*runs)
               : commandLine.mode == Mode::kDaily ? RunDailySetUp(*runs, commandLine)
                                                  : RunDailyOff(*runs);
    }
    // Without a display the toolkit aborts with its own text: say what is wrong and what works.
    if (!console::HasDisplay())
        return NoWindow(
            Tr("there is no display to open the window on (DISPLAY is not set); a check runs "
               "without one: qelvo --check --cookie-file PATH"));
    return RunWindow(argc, argv);
}

}  // namespace qelvo::app
